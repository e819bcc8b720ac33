/*
 * Reads and checks what a browser sends before the automate is driven. parseRequest turns the JSON
 * body into a Request: its gesture, the answers to prompts, the list held on the page, the screen
 * aimed at and the gesture's number. Anything malformed is refused with BadRequest and a reason
 * naming the key. text and number accept only the exact JSON type asked for. The rest works out
 * where a request comes from: clientAddress picks the client behind a local proxy, originOf
 * reduces an http(s) URL to its origin, and ownOrigins, foreignOrigin and knownHost compare a
 * given origin or host text with the server's own.
 */
#include "app/web/request.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "app/screen_layouts.h"
#include "host/automate.h"

namespace app::web {

namespace {

using nlohmann::json;

// A request nests no deeper than a gesture with its answers and a modal screen's
// gestures.
constexpr int kMaxDepth = 8;

// Lowers ASCII letters byte by byte. The cast to unsigned char keeps std::tolower defined for the
// bytes of UTF-8 letters, which would otherwise be negative.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A number or null under the key is refused just as a missing key is.
std::string text(const json& request, const char* key) {
  if (!request.contains(key) || !request[key].is_string())
    throw BadRequest(std::string("« ") + key + " » manque ou n'est pas un texte");
  return request[key].get<std::string>();
}

// The range is checked on the 64-bit value first, because get<int> converts without checking:
// 4294967297 would come back as 1. Unsigned values are only compared with the maximum, since they
// cannot fall below it. 3.0 fails is_number_integer.
int number(const json& request, const char* key) {
  const json* n = request.contains(key) ? &request[key] : nullptr;
  constexpr auto kLeast = std::numeric_limits<int>::min(), kMost = std::numeric_limits<int>::max();
  if (!n || !n->is_number_integer() ||
      (n->is_number_unsigned() ? n->get<std::uint64_t>() > std::uint64_t(kMost)
                               : n->get<std::int64_t>() < kLeast || n->get<std::int64_t>() > kMost))
    throw BadRequest(std::string("« ") + key + " » manque ou n'est pas un entier");
  return n->get<int>();
}

Gesture gestureOf(const json& request) {
  using Kind = Gesture::Kind;
  // Kinds that do not appear in the switch below carry no field beyond their kind.
  static const std::map<std::string, Kind> kNames = {
      {"ouvrir", Kind::Open},           {"fermer", Kind::Close},
      {"saisir", Kind::Type},           {"appuyer", Kind::Press},
      {"choix", Kind::Choices},         {"nouvelle_ligne", Kind::NewLine},
      {"aller_ligne", Kind::GoToLine},  {"valider_ligne", Kind::ValidateLine},
      {"supprimer_ligne", Kind::DeleteLine}, {"abandonner_ligne", Kind::AbandonLine},
      {"choisir_ligne", Kind::Select},  {"lire_plus", Kind::ReadOn}};
  if (!request.is_object()) throw BadRequest("un geste est un objet JSON");
  std::string name = text(request, "geste");
  auto known = kNames.find(name);
  if (known == kNames.end()) throw BadRequest("geste « " + name + " » inconnu");
  Gesture g{known->second};
  // Each kind reads only the keys it uses, and any other key in the object is ignored.
  switch (g.kind) {
    case Kind::Open: g.name = text(request, "module"); break;
    case Kind::Type: g.name = text(request, "objet"), g.text = text(request, "texte"); break;
    case Kind::Press:
    case Kind::Choices: g.name = text(request, "objet"); break;
    case Kind::GoToLine:
    case Kind::Select:
    case Kind::ReadOn: g.row = number(request, "ligne"); break;
    default: break;
  }
  return g;
}

std::vector<Answer> answersOf(const json& request) {
  std::vector<Answer> out;
  // A missing "reponses" and an empty list both give no answers.
  if (!request.contains("reponses")) return out;
  const json& given = request["reponses"];
  if (!given.is_array()) throw BadRequest("« reponses » est une liste");
  for (const json& a : given) {
    if (!a.is_object()) throw BadRequest("une réponse est un objet JSON");
    Answer answer;
    answer.sorte = text(a, "sorte");
    if (answer.sorte == "ecran") {
      if (!a.contains("gestes") || !a["gestes"].is_array())
        throw BadRequest("les gestes d'un écran sont une liste");
      for (const json& g : a["gestes"]) {
        // Checked before gestureOf, so a nested "reponses" is refused with this reason; answers
        // always come in the top-level list.
        if (g.is_object() && g.contains("reponses"))
          throw BadRequest("les réponses d'un geste d'écran suivent son entrée dans « reponses »");
        answer.gestes.push_back(gestureOf(g));
        if (answer.gestes.back().kind == Gesture::Kind::Open) throw BadRequest("un écran modal n'ouvre pas de module");
      }
    } else if (answer.sorte == "question" || answer.sorte == "dialogue") {
      answer.valeur = text(a, "valeur");
    } else if (answer.sorte == "choix") {
      // For "choix", null is allowed and leaves valeur as the Answer was built; a string sets it.
      if (!a.contains("valeur") || !(a["valeur"].is_null() || a["valeur"].is_string()))
        throw BadRequest("la réponse à une fenêtre de choix est une clé ou null");
      if (a["valeur"].is_string()) answer.valeur = a["valeur"].get<std::string>();
    } else {
      throw BadRequest("sorte de réponse « " + answer.sorte + " » inconnue");
    }
    out.push_back(std::move(answer));
  }
  return out;
}

}  // namespace

Request parseRequest(const std::string& body) {
  json request;
  try {
    // The callback sees each element's depth as it is parsed, so an overly nested body is stopped
    // during parsing rather than after being built.
    request = json::parse(body, [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxDepth) throw BadRequest("requête trop imbriquée");
      return true;
    });
  } catch (const json::exception&) {
    throw BadRequest("requête mal formée : ce n'est pas du JSON lisible");
  }
  // The gesture is read first, so a body that is valid JSON but not an object, such as [1], is
  // refused as "un geste est un objet JSON".
  Request out{gestureOf(request), answersOf(request), std::nullopt, std::nullopt, requestNumber(request)};
  if (request.contains("tenue")) {
    const json& held = request["tenue"];
    if (!held.is_object() || !held.contains("lecture") || !held["lecture"].is_number_unsigned())
      throw BadRequest("« tenue » dit la lecture de la liste et son nombre de lignes");
    if (held.contains("version") && !held["version"].is_number_unsigned())
      throw BadRequest("« tenue » dit la version des lignes par un entier");
    // A negative "nombre" becomes 0, and a missing "version" is 0. A negative "lecture" fails
    // is_number_unsigned and is refused.
    out.held = HeldList{held["lecture"].get<unsigned long long>(), static_cast<std::size_t>(std::max(0, number(held, "nombre"))),
                        held.value("version", 0ULL)};
  }
  if (request.contains("ecran")) {
    // "ecran" is accepted only with an unsigned "vue"; "vue" alone is ignored.
    if (!request.contains("vue") || !request["vue"].is_number_unsigned())
      throw BadRequest("« ecran » va avec « vue », le numéro de l'écran tel que la page l'a montré");
    out.aimed = AimedScreen{text(request, "ecran"), request["vue"].get<unsigned long long>()};
  }
  return out;
}

std::optional<unsigned long long> requestNumber(const json& request) {
  // Zero and non-integers are refused; a request that is not an object has no number.
  if (!request.is_object() || !request.contains("numero")) return std::nullopt;
  const json& n = request["numero"];
  if (!n.is_number_unsigned() || n.get<unsigned long long>() == 0)
    throw BadRequest("« numero » est le numéro du geste dans l'onglet, un entier à partir de 1");
  return n.get<unsigned long long>();
}

void refuseTypingWhereShownOnly(host::Session& session, const Gesture& gesture) {
  host::Automate* front = session.ecranCourant();
  // Only typing into a screen already in front is checked; the layout of that screen's code names
  // the shown-only field for the message.
  if (gesture.kind != Gesture::Kind::Type || !front) return;
  if (std::optional<std::string> shown = notForInput(front->code(), gesture.name))
    throw BadRequest("« " + *shown + " » est calculé par l'écran : il ne se saisit pas");
}

bool isLoopback(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

std::string clientAddress(const std::string& peer, const std::string& forwardedFor, bool behindProxy) {
  if (!behindProxy || !isLoopback(peer) || forwardedFor.empty()) return peer;
  std::string last = forwardedFor.substr(forwardedFor.rfind(',') + 1);
  last.erase(0, last.find_first_not_of(' '));
  last.erase(last.find_last_not_of(' ') + 1);
  // Up to 45 characters, made only of hex digits, dots and colons; anything else, such as
  // "localhost" or "unknown", falls back to the peer.
  bool address = !last.empty() && last.size() <= 45 &&
                 last.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos;
  return address ? last : peer;
}

std::string originOf(const std::string& url) {
  auto refuse = [&url]() { return host::HostError("« " + url + " » n'est pas une adresse http:// ou https://"); };
  std::size_t sep = url.find("://");
  if (sep == std::string::npos) throw refuse();
  std::string scheme = lower(url.substr(0, sep));
  // With no path, find_first_of returns npos; the length then wraps to a huge value and substr
  // takes the rest of the URL.
  std::string authority = url.substr(sep + 3, url.find_first_of("/?#", sep + 3) - sep - 3);
  // The host ends at the port's colon, past an IPv6 address's brackets.
  std::size_t colon = authority.find(':', authority.starts_with('[') ? authority.find(']') : 0);
  std::string name = lower(authority.substr(0, colon)), port;
  if (colon != std::string::npos) port = authority.substr(colon + 1);
  bool bracketed = name.starts_with('[');
  // Userinfo ('@') is refused, and brackets are allowed only as one matched outer pair.
  bool named = !name.empty() && name.find('@') == std::string::npos &&
               (bracketed ? name.ends_with(']') && name.find_first_of("[]", 1) == name.size() - 1
                          : name.find_first_of("[]") == std::string::npos);
  // The digits are counted before std::stoi, so it cannot overflow. An empty port, as in "host:",
  // is refused.
  bool ported = colon == std::string::npos ||
                (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
                 std::stoi(port) <= 65535);
  if ((scheme != "http" && scheme != "https") || !named || !ported) throw refuse();
  if (!port.empty()) port = std::to_string(std::stoi(port));
  if (port == (scheme == "http" ? "80" : "443")) port.clear();
  return scheme + "://" + name + (port.empty() ? "" : ":" + port);
}

std::string ownOrigin(const std::string& host, int port, bool tls) {
  // A host containing a colon is an IPv6 address; brackets let originOf tell its last colon from
  // the port's.
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return originOf((tls ? "https://" : "http://") + shown + ":" + std::to_string(port));
}

std::vector<std::string> ownOrigins(const std::string& host, int port, bool tls,
                                    const std::vector<std::string>& publicUrls) {
  std::vector<std::string> names = {host, "localhost"};
  if (isLoopback(host) || host == "0.0.0.0" || host == "::") names.insert(names.end(), {"127.0.0.1", "::1"});
  std::vector<std::string> out;
  for (const std::string& name : names) out.push_back(ownOrigin(name, port, tls));
  // A malformed public URL throws HostError here rather than being skipped.
  for (const std::string& url : publicUrls) out.push_back(originOf(url));
  return out;
}

bool foreignOrigin(const std::optional<std::string>& origin, const std::vector<std::string>& own) {
  return origin && std::find(own.begin(), own.end(), *origin) == own.end();
}

bool knownHost(const std::string& header, const std::vector<std::string>& own) {
  if (header.find_first_of("/?#") != std::string::npos) return false;
  return std::any_of(own.begin(), own.end(), [&header](const std::string& origin) {
    try {
      // Read as an origin of the same scheme, "compta.example.org:443" is "https://compta.example.org".
      return originOf(origin.substr(0, origin.find("://") + 3) + header) == origin;
    } catch (const host::HostError&) {
      return false;
    }
  });
}

}  // namespace app::web
