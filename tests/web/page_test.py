#!/usr/bin/python3
"""The browser page driven by headless Chromium: a person's road through the screens
of a fresh demo dossier, checked afterwards in the dossier itself.

    /usr/bin/python3 tests/web/page_test.py build/mirvae [--screenshots DIR | --postgresql]

With --postgresql, the road of two tabs at once on a dossier of the PostgreSQL
cluster that tools/test_cluster.sh started (MIRVAE_PG_CLUSTER names its file).
Skipped (exit 77) when Chromium, its driver, Selenium or that cluster is missing."""

import datetime
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

MIRVAE = None
CHROMEDRIVER = "/usr/bin/chromedriver"
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "node_modules", "axe-core",
                   "axe.min.js")
WAIT = 90  # seconds: generous, for sanitizer builds on a busy machine


class Serveur:
    """`mirvae serve` on a fresh demo dossier, on a free port: a file, or a schema of
    the PostgreSQL cluster whose socket is in `grappe`."""

    grappe = None

    def __init__(self, creation=("--demo",)):
        self.dir = tempfile.mkdtemp(prefix="mirvae-navigateur-")
        if Serveur.grappe:
            self.schema = "navigateur" + os.path.basename(self.dir).split("-")[-1].lower()
            self.dossier = f"postgresql:///tests?host={Serveur.grappe}&user=postgres&schema={self.schema}"
            self.nom = self.schema
        else:
            self.dossier = os.path.join(self.dir, "dossier.db")
            self.nom = "dossier"
        subprocess.run([MIRVAE, "init", self.dossier, *creation], check=True, stdout=subprocess.DEVNULL)
        self.process = subprocess.Popen([MIRVAE, "serve", self.dossier, "--port", "0"],
                                        stdout=subprocess.PIPE, text=True, cwd=self.dir)
        line = self.process.stdout.readline()
        self.adresse = next(w for w in line.split() if w.startswith("http://"))

    def sql(self, query):
        if not Serveur.grappe:
            with sqlite3.connect(self.dossier) as db:
                return db.execute(query).fetchall()
        out = subprocess.run(["psql", "-h", Serveur.grappe, "-U", "postgres", "-d", "tests", "-AtqX", "-F", "\t",
                              "-v", "ON_ERROR_STOP=1", "-c", f"SET search_path TO {self.schema}; {query}"],
                             check=True, capture_output=True, text=True).stdout
        return [tuple(int(c) if c.lstrip("-").isdigit() else c for c in ligne.split("\t"))
                for ligne in out.splitlines()]

    def impressions(self):
        folder = os.path.join(self.dir, self.nom + "-impressions")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def arreter(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        shutil.rmtree(self.dir, ignore_errors=True)


def servi(test, creation=("--demo",)):
    """A server of a new dossier and a browser for `test`, both ended with it."""
    serveur, test.driver = Serveur(creation), navigateur()
    test.addCleanup(serveur.arreter)
    test.addCleanup(test.driver.quit)
    return serveur


def navigateur():
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1200,800",
                "--disable-gpu", "--lang=fr-FR"):
        options.add_argument(arg)
    return webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)


class Page:
    """One tab of the browser on the page, with the gestures a person makes."""

    def __init__(self, driver, handle):
        self.driver, self.handle = driver, handle

    @staticmethod
    def accueil(driver, adresse):
        """The page loaded in the tab in front, its menu drawn, nothing in flight."""
        driver.get(adresse)
        page = Page(driver, driver.current_window_handle)
        page.attendre(lambda: page.css("nav button"), "le menu")
        page.libre()
        return page

    def ici(self):
        self.driver.switch_to.window(self.handle)
        return self

    def attendre(self, condition, what):
        # The page redraws its journal and tables whole: an element read while it is being replaced is
        # read again at the next poll.
        return WebDriverWait(self.driver, WAIT, ignored_exceptions=(StaleElementReferenceException,)).until(
            lambda d: condition(), message=what)

    def libre(self):
        """Waits until no request is in flight."""
        self.attendre(lambda: self.driver.execute_script("return !('occupe' in document.body.dataset)"),
                      "la page reste occupée")

    def cliquer(self, element):
        """Clicks, then waits until no request is in flight."""
        element.click()
        self.libre()

    def css(self, selector, root=None):
        return (root or self.driver).find_element(By.CSS_SELECTOR, selector)

    def tous(self, selector):
        return self.driver.find_elements(By.CSS_SELECTOR, selector)

    def code(self):
        """The code of the screen in front, kept in the tools menu."""
        return self.css("#code").get_attribute("textContent")

    def ecran(self, code):
        self.attendre(lambda: self.code() == code, "écran " + code)
        self.libre()

    def champ(self, nom, root="#ecran"):
        return self.css(f'{root} input[data-nom="{nom}"]')

    def valeur(self, nom):
        """What a field shows, typed into or computed."""
        return self.css(f'#ecran [data-nom="{nom}"]').get_attribute("value")

    def taper(self, nom, texte, root="#ecran"):
        field = self.attendre(lambda: self.champ(nom, root), "champ " + nom)
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(texte, Keys.ENTER)
        self.libre()

    def appuyer(self, action):
        self.cliquer(self.css(f'#ecran button[data-action="{action}"]'))

    def geste(self, geste, root="#ecran"):
        self.cliquer(self.css(f'{root} button[data-geste="{geste}"]'))

    def enregistrer(self, reponse="1"):
        """« Enregistrer », then the save's question answered."""
        self.appuyer("B_VALID_DOC")
        self.repondre(reponse)

    def repondre(self, valeur):
        self.attendre(lambda: self.css("dialog#question").get_attribute("open") is not None, "la question")
        self.cliquer(self.css(f'dialog#question button[data-valeur="{valeur}"]'))

    def actif(self):
        """What has the focus: a field's name, a gesture's or an action's."""
        return self.driver.execute_script(
            "const a = document.activeElement; return a.dataset.nom || a.dataset.geste || a.dataset.action || a.tagName")

    def clavier(self, *touches, bouge=False):
        """Keys to what has the focus; with `bouge`, waits for the focus to leave it."""
        avant = self.actif()
        self.driver.switch_to.active_element.send_keys(*touches)
        if bouge:
            self.attendre(lambda: self.actif() != avant, f"le focus après {avant}")
        self.libre()

    def question(self):
        return self.css("dialog#question").get_attribute("open") is not None

    def accessible(self, ou):
        """No violation of the critical or serious kinds on the page as it is now."""
        if not os.path.exists(AXE):
            raise AssertionError("axe-core manque (" + AXE + ") : lancez la mise en place, ./project.sh test")
        if not self.driver.execute_script("return !!window.axe"):
            with open(AXE, encoding="utf-8") as f:
                self.driver.execute_script(f.read())
        fautes = self.driver.execute_async_script(
            "const fini = arguments[arguments.length - 1];"
            "axe.run(document, { resultTypes: ['violations'] }).then(r => fini(r.violations"
            "  .filter(v => v.impact === 'critical' || v.impact === 'serious')"
            "  .map(v => v.id + ' : ' + v.nodes.map(n => n.target.join(' ')).slice(0, 5).join(', '))));")
        assert not fautes, ou + " : " + "; ".join(fautes)

    def lignes(self):
        return self.tous("table#liste tbody tr:not(:has(td.vide))")

    def journal(self, sorte, ou="#journal"):
        return [e.text for e in self.tous(f"{ou} .{sorte}")]

    def en_vue(self, selector):
        """Whether the element is drawn whole inside the window (to the pixel), nothing over its middle."""
        return self.driver.execute_script(
            "const e = document.querySelector(arguments[0]), r = e.getBoundingClientRect();"
            "return r.height > 0 && r.top > -1 && r.left > -1 && r.bottom < innerHeight + 1 && r.right < innerWidth + 1 &&"
            "  e.contains(document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));",
            selector)

    def ouvrir_liste(self, kind=1):
        self.css(f'nav button[data-module="MIRVAE-ACCES{kind}"]').click()
        self.ecran(f"MIRVAE-ACCES{kind}")

    def creer(self, kind=1):
        """A new operation of its kind, from its list."""
        self.ouvrir_liste(kind)
        self.appuyer("CREER")
        self.ecran(f"MIRVAE-GESTION{kind}")

    def saisir_facture(self, client, lignes, kind=1):
        """From the list of its kind: a new invoice with its lines, not yet saved."""
        self.appuyer("CREER")
        self.ecran(f"MIRVAE-GESTION{kind}")
        self.taper("VLIBCP1", client)
        for compte, montant in lignes:
            self.geste("nouvelle_ligne")
            self.taper("LST_MIRVAL.NUMCP", compte)
            self.taper("LST_V_HT", montant)
            self.geste("valider_ligne")


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.serveur = Serveur()
        try:
            cls.driver = navigateur()
        except Exception:
            cls.serveur.arreter()
            raise
        cls.driver.get(cls.serveur.adresse)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.serveur.arreter()

    def nouvel_onglet(self):
        self.driver.switch_to.new_window("tab")
        return Page.accueil(self.driver, self.serveur.adresse)

    def test_1_une_facture_saisie_modifiee_et_imprimee(self):
        page = self.nouvel_onglet()
        page.ouvrir_liste(1)
        self.assertEqual(page.css("#titre").text, "Factures clients")
        page.saisir_facture("Brasserie Lissandre", [("706300", "1500"), ("708500", "80,00")])
        self.assertEqual(page.valeur("MIRVAE.NUMCP"), "411001")
        self.assertEqual(len(page.lignes()), 2)
        self.assertEqual([td.text for td in page.tous('table#liste td[data-colonne="MIRVAL.COTVA"]')], ["V10", "V20"])
        self.assertEqual((page.valeur("V_TOT_HT"), page.valeur("V_TOT_TVA"), page.valeur("V_TOT_TTC")),
                         ("1580,00", "166,00", "1746,00"))
        piece = page.valeur("MIRVAE.NPIEC")  # drawn with the first line
        self.assertRegex(piece, r"^VT\d+$")
        self.assertEqual(self.serveur.sql("SELECT count(*) FROM MIRVAE"), [(0,)])

        page.enregistrer()  # Enregistrer, and the screen is ready for the next invoice
        self.assertEqual(page.journal("erreur"), [])
        self.assertEqual(page.valeur("MIRVAE.NPIEC"), "")  # given when the lines are reached

        page.geste("fermer")
        page.ecran("MIRVAE-ACCES1")
        self.assertEqual(len(page.lignes()), 1)
        self.assertEqual(page.css('table#liste td[data-colonne="NPIEC"]').text, piece)
        self.assertEqual(page.css('table#liste td[data-colonne="TTC"]').text, "1\u202f746,00")
        # Its piece, seen from the list, is said in the box at the foot, which takes the focus and
        # scrolls within the window however long the piece; Escape closes it and gives the focus back.
        page.cliquer(page.lignes()[0])
        page.appuyer("VISU_PIECE")
        self.assertIn("Total : débit 1746,00, crédit 1746,00", " ".join(page.journal("message")))
        self.assertEqual(self.driver.execute_script(
            "const j = document.activeElement, s = getComputedStyle(j);"
            "return [j.id, s.overflowY, parseFloat(s.maxHeight) <= innerHeight - 32]"), ["journal", "auto", True])
        page.clavier(Keys.ESCAPE)
        self.assertEqual(page.tous("#journal > *"), [])
        self.assertEqual(page.actif(), "VISU_PIECE")

        # Modified: the carriage goes to 120.
        page.cliquer(page.lignes()[0])
        page.appuyer("MODIFIER")
        page.ecran("MIRVAE-GESTION1")
        page.cliquer(page.lignes()[1])
        page.taper("LST_V_HT", "120")
        page.geste("valider_ligne")
        self.assertEqual(page.valeur("V_TOT_TTC"), "1794,00")
        # The answer carried the line changed only; the page drew the other from what it held.
        self.assertEqual(self.driver.execute_script(
            "const l = etat.ecran.liste; return [l.depuis > 0, l.changees.length, l.cles.length, l.lignes.length]"),
            [True, 1, 2, 2])
        self.assertEqual([td.text for td in page.tous('table#liste td[data-colonne="MIRVAL.COTVA"]')], ["V10", "V20"])
        page.appuyer("B_VALID_DOC")
        if page.css("dialog#question").get_attribute("open") is not None:
            page.repondre("1")
        self.assertEqual(page.journal("erreur"), [])
        self.assertEqual(self.serveur.sql("SELECT NPIEC, TTC + 0 FROM MIRVAE"), [(piece, 1794)])

        # Its form, printed, opens in a tab of its own.
        tabs = set(self.driver.window_handles)
        page.appuyer("IMPR_FICHE")
        page.attendre(lambda: set(self.driver.window_handles) - tabs, "l'onglet de l'impression")
        self.assertTrue(any(name.endswith(".pdf") for name in self.serveur.impressions()), self.serveur.impressions())
        page.ici()
        # A change typed, then « Fermer » clicked before it reached the server: asked too.
        page.champ("MIRVAE.INPIE").send_keys(Keys.END, " Z")
        page.css('#ecran button[data-geste="fermer"]').click()
        page.repondre("2")
        page.ecran("MIRVAE-ACCES1")

    def test_2_un_champ_interdit_et_un_controle_refuse(self):
        page = self.nouvel_onglet()
        page.ouvrir_liste(1)
        # A filter of a few letters takes them in either case, and nothing else.
        page.taper("VIMPUT", "x")
        self.assertEqual(page.journal("refus"), ["Comptabilisées (O/N, vide : toutes) : tapez O ou N, ou rien"])
        page.taper("VIMPUT", "o")
        self.assertEqual((page.valeur("VIMPUT"), page.journal("refus")), ("O", []))
        page.taper("VIMPUT", Keys.DELETE)
        page.appuyer("CREER")
        page.ecran("MIRVAE-GESTION1")
        # The rate of the dossier's own currency is forbidden: greyed, not typed into.
        cours = page.champ("MIRVAE.COURS")
        self.assertFalse(cours.is_enabled())
        before = cours.get_attribute("value")
        try:
            cours.send_keys("2", Keys.ENTER)
        except WebDriverException:
            pass
        page.libre()
        self.assertEqual(page.valeur("MIRVAE.COURS"), before)
        # An unknown client is refused with the screen's message, the focus back on it.
        page.taper("VLIBCP1", "Personne")
        self.assertEqual(page.journal("refus"), ["Client : Le compte Client est inexistant !"])
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("data-nom"), "VLIBCP1")
        # Put back as it was, by Escape or typed, nothing to send: the field and the box
        # no longer say it is refused.
        for remise in (lambda: page.clavier(Keys.ESCAPE), lambda: page.taper("VLIBCP1", Keys.DELETE)):
            remise()
            self.assertEqual((page.valeur("VLIBCP1"), page.champ("VLIBCP1").get_attribute("class")), ("", "texte"))
            self.assertEqual(page.journal("refus"), [])
            page.taper("VLIBCP1", "Personne")
        # What the screen computes is shown, not offered for input; nothing else is.
        self.assertEqual(page.tous('#ecran input[data-nom="V_TOT_TTC"]'), [])
        # Which amount the lines take is the header's field; what it shows, the screen's.
        self.assertEqual(page.tous('#ecran input[data-nom="V_SAISIE_MTT"]'), [])
        page.taper("MIRVAE.SAISIE_MTT", "2")
        self.assertEqual(page.css('#ecran output[data-nom="V_SAISIE_MTT"]').text, "TTC")
        self.assertEqual(page.tous('#ecran details input'), [])
        # F4 opens the choice window, titled in words, searched on the number as on the
        # title; one Escape closes it.
        ouvert = lambda: page.question() and page.css("dialog#question input.recherche").is_displayed()
        page.champ("VLIBCP1").send_keys(Keys.F4)
        page.attendre(ouvert, "la fenêtre de choix")
        self.assertEqual(page.css("#qtexte").text, "Comptes clients")
        page.accessible("la fenêtre de choix")
        page.css("dialog#question input.recherche").send_keys("411001")
        self.assertEqual([(r.find_element(By.CSS_SELECTOR, ".cle").text, r.find_element(By.CSS_SELECTOR, ".detail").text)
                          for r in page.tous("dialog#question .rangs button")], [("Brasserie Lissandre", "411001")])
        page.clavier(Keys.ESCAPE)
        self.assertFalse(page.question())
        page.champ("VLIBCP1").send_keys("Zzz", Keys.F4)  # typed, not sent
        page.attendre(ouvert, "la fenêtre de choix")
        page.css("dialog#question input.recherche").send_keys("lissandre")
        page.cliquer(page.css('dialog#question button[data-valeur="Brasserie Lissandre"]'))
        # The name chosen takes the place of what was typed.
        self.assertEqual((page.valeur("MIRVAE.NUMCP"), page.valeur("VLIBCP1")), ("411001", "Brasserie Lissandre"))
        # A header field the screen refuses by its column's name alone keeps what was typed and the focus.
        page.taper("MIRVAE.CORRECTED_INVOICE", "VT99")
        self.assertEqual((self.driver.switch_to.active_element.get_attribute("data-nom"), page.valeur("MIRVAE.CORRECTED_INVOICE"),
                          page.journal("refus")), ("MIRVAE.CORRECTED_INVOICE", "VT99",
                          ["Avoir sur la facture n° : La pièce n° VT99 n'est pas une facture de ce client !"]))
        page.appuyer("B_ABAND_DOC")
        page.repondre("2")  # Abandonner les modifications

    def test_3_deux_onglets_saisissent_en_meme_temps(self):
        a, b = self.nouvel_onglet(), self.nouvel_onglet()
        before = self.serveur.sql("SELECT count(*) FROM MIRVAE")[0][0]
        for page in (a, b):
            page.ici().ouvrir_liste(1)
            page.saisir_facture("Cabinet Vaillergues", [("706300", "100")])
        pieces = [a.ici().valeur("MIRVAE.NPIEC"), b.ici().valeur("MIRVAE.NPIEC")]
        self.assertNotEqual(pieces[0], pieces[1])
        for page in (a, b):
            page.ici().enregistrer()
            self.assertEqual(page.journal("erreur"), [])
        self.assertEqual(sorted(p for (p,) in self.serveur.sql("SELECT NPIEC FROM MIRVAE WHERE NUMCP = '411003'")),
                         sorted(pieces))
        self.assertEqual(self.serveur.sql("SELECT count(*), count(DISTINCT NPIES) FROM MIRVAE")[0],
                         (before + 2, before + 2))
        # Two more drawn and abandoned: the first, no longer the last drawn, is recorded
        # as cancelled; the last goes back to its counter and is drawn again.
        for page in (a, b):
            page.ici().geste("fermer")
            page.ecran("MIRVAE-ACCES1")
            page.saisir_facture("Cabinet Vaillergues", [("706300", "100")])
        drawn = [a.ici().valeur("MIRVAE.NPIEC"), b.ici().valeur("MIRVAE.NPIEC")]
        for page in (a, b):
            page.ici().appuyer("B_ABAND_DOC")
            page.repondre("2")
            page.ecran("MIRVAE-ACCES1")
        self.assertEqual(self.serveur.sql("SELECT NPIEC, REASON FROM NUMPI_CANCELLED"),
                         [(drawn[0], "opération abandonnée")])
        b.ici().saisir_facture("Cabinet Vaillergues", [("706300", "100")])
        self.assertEqual(b.valeur("MIRVAE.NPIEC"), drawn[1])
        b.appuyer("B_ABAND_DOC")
        b.repondre("2")
        b.ecran("MIRVAE-ACCES1")
        # Both open the same invoice: the second is told; its late save is refused, in view.
        for page in (a, b):
            page.cliquer(next(r for r in page.ici().lignes() if "Cabinet Vaillergues" in r.text))
            page.appuyer("MODIFIER")
            page.ecran("MIRVAE-GESTION1")
        self.assertTrue(b.css("#partage").is_displayed())
        for page in (a, b):
            page.ici().taper("MIRVAE.INPIE", "Changé")
            page.appuyer("B_VALID_DOC")
        self.assertRegex(b.journal("erreur")[0], "^Cette fiche a été modifiée ou supprimée par un autre utilisateur")
        self.assertTrue(b.en_vue("#journal"))

    def test_4_la_ventilation_analytique_dans_sa_fenetre(self):
        page = self.nouvel_onglet()
        page.ouvrir_liste(2)
        page.saisir_facture("Scierie Maurel Frères", [("601000", "2400")], kind=2)
        page.cliquer(page.lignes()[0])
        page.appuyer("BT_ANALYTIQUE")
        page.attendre(lambda: page.css("dialog#modal").get_attribute("open") is not None, "l'écran analytique")
        self.assertEqual(page.css("dialog#modal .code-ecran").text, "MIRVAE-GEST_ANA")
        sections = lambda: self.driver.execute_script(
            "return [...document.querySelectorAll('dialog#modal td[data-colonne=\"MIRVAANA_M01.CSECT\"]')]"
            ".map(td => td.textContent)")
        self.assertEqual(sections(), ["ATELIER", "CHANTIER"])
        self.assertEqual(page.css('dialog#modal button[data-action="BT_SOLDE"]').text, "Solder sur cette section")
        page.accessible("la ventilation analytique")
        # Another key, chosen in its window, spreads the line again; a row is then typed.
        # Escape leaves the window without a choice, the analytic screen as it was.
        page.css('dialog#modal button[data-choix="CPCRITA_CHOISIR"]').click()
        page.attendre(page.question, "la fenêtre des clés")
        page.clavier(Keys.ESCAPE)
        page.attendre(lambda: not page.question() and sections() == ["ATELIER", "CHANTIER"], "la ventilation gardée")
        self.assertEqual(page.css("dialog#modal").get_attribute("open"), "true")
        page.css('dialog#modal button[data-choix="CPCRITA_CHOISIR"]').click()
        page.attendre(page.question, "la fenêtre des clés")
        self.assertEqual(page.css("#qtexte").text, "Clés de répartition")
        page.css('dialog#question button[data-valeur="EGAL"]').click()
        page.attendre(lambda: sections() == ["ADMIN", "ATELIER", "CHANTIER"], "la répartition par la clé EGAL")
        # A letter for a zero: refused in words in the window, the line left open on it and
        # marked with what was typed; said at once, in view in a small window (at zoom) too.
        self.driver.set_window_size(640, 400)
        page.cliquer(page.tous("dialog#modal table tbody tr")[0])
        page.taper("LST_V_MTANA", "4OO", root="dialog#modal")
        self.assertEqual([e.text for e in page.tous("dialog#modal .journal-modal .refus")],
                         ["Montant : « 4OO » n'est pas un montant"])
        vu = [page.css(":focus").get_attribute(a) for a in ("data-nom", "value", "aria-invalid", "aria-describedby")]
        vu += [page.css("#modal-journal").get_attribute("aria-live"), page.en_vue("#modal-journal"), page.en_vue(":focus")]
        self.assertEqual(vu, ["LST_V_MTANA", "4OO", "true", "modal-journal", "assertive", True, True])
        for ligne, montant in ((1, "400"), (2, "1200")):
            page.cliquer(page.tous("dialog#modal table tbody tr")[ligne - 1])
            page.taper("LST_V_MTANA", montant, root="dialog#modal")
        page.attendre(lambda: page.css('dialog#modal [data-nom="V_RESTE_ANA"]').text == "0,00", "le reste à 0")
        page.cliquer(page.css('dialog#modal button[data-action="VALID_DOC"]'))
        page.cliquer(page.css('dialog#modal button[data-geste="fermer"]'))
        page.attendre(lambda: page.css("dialog#modal").get_attribute("open") is None, "le retour à la saisie")
        self.assertEqual((page.code(), page.actif()), ("MIRVAE-GESTION2", "BT_ANALYTIQUE"))  # the keyboard where it was
        self.assertEqual(page.journal("erreur"), [])
        page.enregistrer()  # saved: the box saying so hides none of the controls Tab then goes to
        for _ in range(14):
            page.clavier(Keys.TAB)
            self.assertTrue(page.en_vue(":focus"), page.actif())
        self.assertEqual(self.serveur.sql("SELECT group_concat(CSECT || ' ' || (MTADE + 0), ', ') FROM VTSEC JOIN MOUVE "
                                          "ON MOUVE.UNIQ = VTSEC.MOUVE_UNIQ WHERE NUMCP = '601000'"),
                         [("ADMIN 400, ATELIER 1200, CHANTIER 800",)])
        self.driver.set_window_size(1200, 800)

    def test_5_un_reglement_justifie_dans_sa_fenetre(self):
        # The bank receipt of the invoice of the first case opens the justification
        # screen inside its line's validation; the due date is settled on it.
        page = self.nouvel_onglet()
        page.creer(4)
        page.geste("nouvelle_ligne")
        page.taper("LST_MIRVAL.NUMCP", "411001")
        # A letter for a zero: refused in words, the line left open on it.
        page.taper("LST_V_HT", "179O")
        self.assertEqual([r.split(" : ", 1)[1] for r in page.journal("refus")], ["« 179O » n'est pas un montant"])
        page.taper("LST_V_HT", "1794")
        modal = lambda: page.css("dialog#modal").get_attribute("open") is not None
        if not modal():
            page.geste("valider_ligne")
        page.attendre(modal, "l'écran de justification")
        self.assertEqual(page.css("dialog#modal .code-ecran").text, "MIRVAE-GEST_JUS")
        page.accessible("la justification")
        # A first « Valider » puts what remains on the due date in front, and says so.
        page.cliquer(page.css('dialog#modal button[data-action="VALID"]'))
        self.assertRegex(" ".join(page.journal("message", "#modal-journal")), "^Le reste à justifier, 1 794,00 EUR, est réglé")
        # The due date settled whole, the focus stays in the window, on what ends it.
        page.cliquer(page.css('dialog#modal button[data-action="BT_MT_REGLEMENT"]'))
        self.assertEqual(page.actif(), "VALID")
        page.clavier(Keys.ENTER)
        page.attendre(lambda: not modal(), "le retour à la saisie")
        # The line validated again opens its window justified: each press of a button first asks to cancel
        # that; « Non » leaves the row as it was, and the next press asks again.
        page.cliquer(page.lignes()[0])
        page.taper("LST_V_HT", "1794")
        page.attendre(modal, "l'écran de justification")
        for reponse in "no":
            page.cliquer(page.css('dialog#modal button[data-action="BT_MT_REGLEMENT"]'))
            page.attendre(page.question, "la question")
            page.clavier(reponse)
        self.assertEqual(page.actif(), "VALID")
        page.clavier(Keys.ENTER)
        page.attendre(lambda: not modal(), "le retour à la saisie")
        self.assertEqual(page.code(), "MIRVAE-GESTION4")
        self.assertEqual(page.journal("erreur"), [])
        page.enregistrer()
        self.assertEqual(page.journal("erreur"), [])
        self.assertEqual(self.serveur.sql("SELECT count(*) FROM ECHEA JOIN MOUVE ON MOUVE.UNIQ = ECHEA.UNIQ "
                                          "WHERE NUMCP = '411001' AND UNIQR = 0"), [(0,)])

    def test_6_une_facture_au_clavier_seul(self):
        page = self.nouvel_onglet()
        page.ouvrir_liste(1)
        before = self.serveur.sql("SELECT count(*) FROM PIECE")[0][0]
        for _ in range(30):
            if page.actif() == "CREER":
                break
            page.clavier(Keys.TAB)
        page.clavier(Keys.ENTER)
        page.ecran("MIRVAE-GESTION1")
        # Enter goes through the header to a new line, its first field in focus, then
        # through the line, which it validates at its end; what is typed is typed where
        # the focus is.
        saisies = {"VLIBCP1": "Brasserie Lissandre", "LST_MIRVAL.NUMCP": "706300", "LST_V_HT": "1500"}
        for _ in range(30):
            nom = page.actif()
            if nom == "nouvelle_ligne":
                break
            if nom in saisies:
                page.clavier(Keys.CONTROL, "a", Keys.NULL, saisies.pop(nom), Keys.ENTER, bouge=True)
            else:
                page.clavier(Keys.ENTER, bouge=True)
        self.assertEqual((page.actif(), saisies), ("nouvelle_ligne", {}))
        self.assertEqual(page.valeur("V_TOT_TTC"), "1650,00")
        # A line validated is opened again from the keyboard: the arrows reach it among
        # the lines, Enter opens it with its first field in focus.
        for _ in range(10):
            if page.actif() == "TABLE":
                break
            page.clavier(Keys.TAB)
        page.clavier(Keys.ARROW_DOWN, Keys.ENTER, bouge=True)
        self.assertEqual(page.actif(), "LST_MIRVAL.NUMCP")
        for _ in range(10):
            if page.actif() == "nouvelle_ligne":
                break
            page.clavier(Keys.ENTER, bouge=True)
        self.assertEqual((page.actif(), page.valeur("V_TOT_TTC")), ("nouvelle_ligne", "1650,00"))
        # A new line nothing is typed into is none: Escape gives it up, Ctrl+S saves without it.
        page.clavier(Keys.ENTER, bouge=True)
        page.clavier(Keys.ESCAPE, bouge=True)
        self.assertEqual((page.actif(), len(page.lignes())), ("nouvelle_ligne", 1))
        page.clavier(Keys.ENTER, bouge=True)
        # Ctrl+S saves, as its button says; the question is answered from the keyboard.
        self.assertIn("Ctrl+S", page.css('#ecran button[data-action="B_VALID_DOC"]').text)
        page.clavier(Keys.CONTROL, "s", Keys.NULL)
        page.attendre(page.question, "la question de l'enregistrement")
        page.accessible("la question de l'enregistrement")
        page.clavier(Keys.ENTER)
        page.attendre(lambda: not page.question(), "la fin de l'enregistrement")
        page.libre()
        self.assertEqual(page.journal("erreur"), [])
        self.assertEqual(self.serveur.sql("SELECT count(*) FROM PIECE")[0][0], before + 1)
        # Back in the list, the arrows move in it and the focus stays there; the rows
        # drawn stay as they are, and Enter opens the row chosen.
        page.css('#ecran button[data-geste="fermer"]').click()
        page.ecran("MIRVAE-ACCES1")
        for _ in range(40):
            if page.actif() == "TABLE":
                break
            page.clavier(Keys.TAB)
        self.driver.execute_script("document.querySelectorAll('table#liste tbody tr').forEach(tr => tr.dataset.vu = '1')")
        page.clavier(Keys.ARROW_DOWN)
        page.clavier(Keys.ARROW_DOWN)
        self.assertEqual(page.actif(), "TABLE")
        lignes = page.lignes()
        k = min(2, len(lignes) - 1)
        self.assertEqual([l.get_attribute("class") for l in lignes], ["choisie" if n == k else "" for n in range(len(lignes))])
        self.assertNotEqual(lignes[k].find_element(By.CSS_SELECTOR, "td").value_of_css_property("box-shadow"), "none")
        self.assertTrue(all(l.get_attribute("data-vu") == "1" for l in lignes))
        piece = lignes[k].find_element(By.CSS_SELECTOR, 'td[data-colonne="NPIEC"]').text
        page.clavier(Keys.ENTER)
        page.ecran("MIRVAE-GESTION1")
        self.assertEqual((page.valeur("MIRVAE.NPIEC"), page.actif()), (piece, "MIRVAE.DTOPE"))  # in its first field
        # Closed, the list is back on that row, the keyboard in it.
        page.geste("fermer")
        page.ecran("MIRVAE-ACCES1")
        self.assertEqual((page.actif(), page.lignes()[k].get_attribute("class")), ("TABLE", "choisie"))

    def test_7_chaque_ecran_est_accessible(self):
        page = self.nouvel_onglet()
        for kind in range(1, 7):
            page.ouvrir_liste(kind)
            page.accessible(f"la liste {kind}")
            page.appuyer("CREER")
            page.ecran(f"MIRVAE-GESTION{kind}")
            page.geste("nouvelle_ligne")
            page.accessible(f"la saisie {kind}")
            page.geste("abandonner_ligne")
            page.geste("fermer")
            if page.question():  # the piece number drawn is work to keep or drop
                page.repondre("2")
            page.ecran(f"MIRVAE-ACCES{kind}")
        for module in ("TIERS-SUPPLIERS", "TIERS-STAFF", "TIERS-GENERAL", "TIERS-CLIENTS"):
            page.css(f'nav button[data-module="{module}"]').click()
            page.ecran(module)
            page.accessible("la liste " + module)
        # The clients are searched by name from the list's own field, under its columns.
        page.taper("VRECHERCHE", "Bras")
        self.assertEqual([th.text for th in page.tous("table#liste thead th")],
                         ["Compte", "Client", "Ville", "SIREN", "État"])
        clients = [tr.find_elements(By.CSS_SELECTOR, "td")[1].text for tr in page.lignes()]
        self.assertTrue(clients and all(c.startswith("Bras") for c in clients), clients)
        # The chosen row is the one screen readers are told of.
        choisie = page.css("table#liste tr.choisie")
        self.assertEqual((choisie.get_attribute("aria-selected"), page.css("table#liste").get_attribute(
            "aria-activedescendant")), ("true", choisie.get_attribute("id")))
        # A card typed into is asked about before it closes, and Ctrl+S saves it.
        page.appuyer("GERER")
        page.ecran("TIERS-ACCOUNT")
        page.taper("ADRE1", "1 rue Neuve")
        page.geste("fermer")
        page.repondre("0")
        self.assertEqual((page.code(), page.valeur("ADRE1")), ("TIERS-ACCOUNT", "1 rue Neuve"))
        page.clavier(Keys.CONTROL, "s", Keys.NULL)
        page.ecran("TIERS-CLIENTS")
        self.assertEqual(self.serveur.sql("SELECT ADRE1 FROM COMPT WHERE NUMCP = '411001'"), [("1 rue Neuve",)])

    def test_8_rien_perdu_refus_en_vue_enregistrement_dit(self):
        self.driver.set_window_size(1366, 768)
        page = self.nouvel_onglet()
        # The codes and the module box sit in the tools menu, not in the heading.
        self.assertFalse(page.css("#code").is_displayed())
        page.creer(1)
        page.taper("VLIBCP1", "Gîtes du Moulin Bas")
        page.geste("nouvelle_ligne")
        page.taper("LST_MIRVAL.NUMCP", "706300")
        # A refused amount: said next to the field, in view, in words, to screen
        # readers too, and what was typed stays, quoted as typed.
        page.taper("LST_V_HT", "1 2O0")
        self.assertEqual(page.journal("refus"), ["Montant : « 1 2O0 » n'est pas un montant"])
        self.assertTrue(page.en_vue("#journal"))
        self.assertEqual(page.css("#journal").get_attribute("aria-live"), "assertive")
        self.assertEqual(page.valeur("LST_V_HT"), "1 2O0")
        page.taper("LST_V_HT", "250")
        page.geste("valider_ligne")

        # Back to the list from the menu asks first, as closing does; "Rester" keeps everything.
        page.css('nav button[data-module="MIRVAE-ACCES1"]').click()
        page.repondre("0")
        self.assertEqual((page.code(), len(page.lignes())), ("MIRVAE-GESTION1", 1))
        # Leaving the page warns; loaded again, it finds the screens as they were.
        self.assertTrue(self.driver.execute_script(
            "const e = new Event('beforeunload', {cancelable: true}); dispatchEvent(e); return e.defaultPrevented"))
        self.driver.refresh()
        page.ecran("MIRVAE-GESTION1")
        self.assertEqual((page.valeur("VLIBCP1"), len(page.lignes())), ("Gîtes du Moulin Bas", 1))
        # A save refused for a header field the screen names by its column alone: the
        # keyboard on it, marked, in view, at 100 % and 200 %.
        for taille in ((1366, 768), (683, 384)):
            self.driver.set_window_size(*taille)
            page.taper("MIRVAE.INPIE", Keys.DELETE)
            page.enregistrer()
            self.assertEqual((page.actif(), page.champ("MIRVAE.INPIE").get_attribute("aria-invalid")), ("MIRVAE.INPIE", "true"))
            self.assertTrue(page.en_vue('#ecran input[data-nom="MIRVAE.INPIE"]'))
        page.taper("MIRVAE.INPIE", "Gîtes")
        # Closing, saved: the person is told what landed.
        page.css('#ecran button[data-geste="fermer"]').click()
        page.repondre("1")
        page.ecran("MIRVAE-ACCES1")
        npiec, npies = self.serveur.sql("SELECT NPIEC, NPIES FROM MIRVAE WHERE TTC = 275")[0]
        self.assertEqual(page.journal("succes"), [f"Facture client {npiec} enregistrée, pièce {npies} comptabilisée."])
        self.assertTrue(page.en_vue("#journal"))

        # A miscellaneous operation shows its imbalance while it lasts.
        page.creer(6)
        page.geste("nouvelle_ligne")
        page.taper("LST_MIRVAL.NUMCP", "601000")
        page.taper("LST_VLIBSENS_DC", "D")
        page.taper("LST_V_HT", "80")
        page.geste("valider_ligne")
        self.assertIn("desequilibre", page.css('#ecran [data-nom="V_SOLDE"]').get_attribute("class"))
        self.assertEqual(page.css(".ecart").text, "L'opération n'est pas équilibrée : écart de 80,00.")
        # Its save is still refused, and said so as a refusal.
        page.enregistrer()
        self.assertIn("refuse", page.css("#journal").get_attribute("class"))
        # Abandoned, it asks, and nothing is kept.
        page.appuyer("B_ABAND_DOC")
        page.repondre("2")
        page.ecran("MIRVAE-ACCES6")

    def test_la_note_de_frais_change_de_tiers(self):
        # The type of counterparty takes P or F, in either case, as its buttons did; once
        # changed, the account typed goes and the label follows.
        page = self.nouvel_onglet()
        page.creer(3)
        page.taper("VLIBCP1", "Roques Émilie")
        page.taper("VTIERS", "x")
        self.assertEqual(page.journal("refus"), ["Tiers (P salarié, F fournisseur) : tapez P ou F"])
        page.taper("VTIERS", "f")
        self.assertEqual((page.valeur("VTIERS"), page.valeur("MIRVAE.NUMCP"), page.journal("refus")), ("F", "", []))
        self.assertTrue(page.valeur("MIRVAE.INPIE").startswith("Facture frais fournisseur"))
        page.appuyer("B_ABAND_DOC")
        if page.question():
            page.repondre("2")

    def test_9_enregistrer_et_imprimer_offre_la_facture_et_son_factur_x(self):
        for option in ("company_address=4 rue des Forges", "company_postcode=24000", "company_town=Périgueux",
                       "company_siren=732829320", "company_siret=73282932000074", "company_legal_form=SARL",
                       "company_capital=10000", "company_rcs=Périgueux", "company_vat_number=FR44732829320",
                       "company_late_rate=12.5"):
            subprocess.run([MIRVAE, "set", self.serveur.dossier, *option.split("=")], check=True, stdout=subprocess.DEVNULL)
        page = self.nouvel_onglet()
        page.ouvrir_liste(1)
        page.saisir_facture("Brasserie Lissandre", [("706300", "900")])
        tabs = set(self.driver.window_handles)
        page.enregistrer("3")  # Enregistrer et Imprimer: the form opens as before, the invoice is offered
        page.attendre(lambda: set(self.driver.window_handles) - tabs, "l'onglet de la fiche")
        liens = [(a.text, a.get_attribute("href")) for a in page.tous("#journal .document a")]
        self.assertEqual([texte.split(" ")[0] for texte, _ in liens], ["Facture", "Factur-X"], liens)
        self.assertTrue(all("/impressions/factur" in href for _, href in liens), liens)


    def test_9b_une_reponse_perdue_n_est_pas_rejouee(self):
        # A gesture whose answer is lost is sent again with its number, and played once: one line removed.
        # A save whose answer is lost twice is said in words; pressed again, it is not played on the next blank invoice.
        perdre = ("const v = fetch, geste = arguments[0]; let fois = arguments[1]; window.fetch = async (u, o) => {"
                  "  const r = await v(u, o); if (!o?.body?.includes(geste)) return r;"
                  "  if (--fois === 0) window.fetch = v; throw TypeError(); };")
        page = self.nouvel_onglet()
        page.ouvrir_liste(1)
        page.saisir_facture("Brasserie Lissandre", [("706400", "310"), ("706300", "20"), ("706300", "30")])
        self.assertEqual(page.css('table#liste td[data-colonne="MIRVAL.TXTVA"]').text, "5,5")  # a rate the French way
        page.cliquer(page.lignes()[1])
        self.driver.execute_script(perdre, "supprimer_ligne", 1)
        page.geste("supprimer_ligne")
        self.assertEqual((page.journal("erreur"), len(page.lignes())), ([], 2))
        self.driver.execute_script(perdre, "dialogue", 2)
        page.enregistrer()
        self.assertEqual(self.serveur.sql("SELECT HT + 0 FROM MIRVAL WHERE NUMERO LIKE (SELECT max(IDENT) FROM MIRVAE) "
                                          "|| '|%' ORDER BY NUMERO"), [(310,), (30,)])
        self.assertTrue(page.journal("erreur")[0].startswith("Le serveur n'a pas pu être joint"))
        page.appuyer("B_VALID_DOC")
        self.assertIn("n'est plus tel que la page le montrait", page.journal("erreur")[0])


class NouvelleSocieteTest(unittest.TestCase):
    """A company's dossier fresh from `init --company`: its first client is created
    from the invoice's choice window."""

    def test_le_premier_client_cree_depuis_la_facture(self):
        self.serveur = servi(self, ("--company", "Menuiserie Essai"))
        page = Page.accueil(self.driver, self.serveur.adresse)
        page.creer(1)
        page.champ("VLIBCP1").send_keys(Keys.F4)
        page.attendre(lambda: page.css("dialog#question").get_attribute("open") is not None, "la fenêtre de choix")
        page.cliquer(page.css('dialog#question button[data-valeur="Nouveau client…"]'))
        modal = "dialog#modal"
        page.attendre(lambda: page.css(modal + " .code-ecran").text == "TIERS-ACCOUNT", "la fiche du client")
        for nom, texte in (("LIBCP", "Scierie Combe"), ("ADRE1", "3 route de Figeac"), ("CPOCP", "46100"),
                           ("VILCP", "Capdenac"), ("IBAN", "FR68 1234 5678 9000 0123 4567 X89")):
            page.taper(nom, texte, root=modal)
        self.assertEqual(page.champ("NUMCP", modal).get_attribute("value"), "411SCIERIEC")
        page.cliquer(page.css(f'{modal} button[data-action="B_ENREGISTRER"]'))
        page.attendre(lambda: page.css(modal).get_attribute("open") is None, "la fiche fermée")
        self.assertEqual(page.valeur("VLIBCP1"), "Scierie Combe")
        self.assertEqual(page.valeur("MIRVAE.NUMCP"), "411SCIERIEC")
        page.geste("nouvelle_ligne")
        page.taper("LST_MIRVAL.NUMCP", "706000")
        page.taper("LST_V_HT", "900")
        page.geste("valider_ligne")
        page.enregistrer()
        self.assertEqual(page.journal("erreur"), [])
        (ident, iban), = self.serveur.sql("SELECT m.IDENT, c.IBAN FROM MIRVAE m JOIN COMPT c ON c.NUMCP = m.NUMCP "
                                          "WHERE m.NUMCP = '411SCIERIEC'")
        self.assertEqual(iban, "FR6812345678900001234567X89")
        pdf = os.path.join(self.serveur.dir, "facture.pdf")
        subprocess.run([MIRVAE, "print", self.serveur.dossier, "fiche1", ident, "-o", pdf], check=True,
                       stdout=subprocess.DEVNULL)
        texte = subprocess.run(["pdftotext", pdf, "-"], check=True, capture_output=True, text=True).stdout
        for attendu in ("Scierie Combe", "3 route de Figeac", "46100 Capdenac"):
            self.assertIn(attendu, texte)
        # Removed from its entry screen, after a question: "n" keeps it, "o" removes it with its piece.
        page.geste("fermer")
        page.ecran("MIRVAE-ACCES1")
        page.cliquer(page.lignes()[0])
        page.appuyer("MODIFIER")
        page.ecran("MIRVAE-GESTION1")
        for reponse, reste in (("n", [(1, 1)]), ("o", [(0, 0)])):
            page.css('#ecran button[data-action="SUPPRESSION"]').click()
            page.attendre(page.question, "la question")
            page.clavier(reponse)
            self.assertEqual(self.serveur.sql("SELECT count(*), (SELECT count(*) FROM PIECE) FROM MIRVAE"), reste)
        page.ecran("MIRVAE-ACCES1")
        self.assertEqual(page.lignes(), [])

class FenetresDeChoixTest(unittest.TestCase):
    """The choice windows of an invoice's header on a dossier of 250 clients more: the
    currency's, a field that has none, and a window longer than what it draws."""

    def test_devise_journal_et_clients_au_dela_des_premiers(self):
        serveur = servi(self)
        serveur.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) INSERT INTO COMPT "
                    "(NUMCP, LIBCP, NATUC) SELECT printf('4119%04d', i), printf('Client n° %03d', i), 'C' FROM n")
        page = Page.accueil(self.driver, serveur.adresse)
        page.ouvrir_liste(1)
        page.saisir_facture("Brasserie Lissandre", [("706300", "100")])
        ouvert = lambda: page.question() and page.css("dialog#question input.recherche").is_displayed()
        rangs = lambda: page.tous("dialog#question .rangs button")
        # The first 200 clients are drawn, the window says how many it holds; the search reaches the last.
        page.champ("VLIBCP1").send_keys(Keys.F4)
        page.attendre(ouvert, "la fenêtre des clients")
        (clients,), = serveur.sql("SELECT count(*) FROM COMPT WHERE NATUC = 'C' AND CCTRA <> 'O'")
        self.assertEqual((len(rangs()), page.css("#qcompte").text),
                         (200, f"200 premières lignes sur {clients} : précisez la recherche."))
        page.accessible("la fenêtre des clients")
        page.css("dialog#question input.recherche").send_keys("n° 250")
        self.assertEqual((len(rangs()), page.css("#qcompte").text), (1, ""))
        page.cliquer(rangs()[0])
        self.assertEqual(page.valeur("MIRVAE.NUMCP"), "41190250")
        # A field without a choice list says so where the person is.
        page.champ("MIRVAE.NUMJL").send_keys(Keys.F4)
        page.libre()
        self.assertEqual((page.question(), page.journal("message")),
                         (False, ["Pas de liste de choix pour ce champ : tapez sa valeur."]))
        # The currency's window, by its button or F4, switches the invoice as its code typed: asked first, lines there.
        self.assertEqual(len(page.tous('#ecran input[data-nom="MIRVAE.MONNAIE_IDENT"] ~ button.choisir')), 1)
        page.champ("MIRVAE.MONNAIE_IDENT").send_keys(Keys.F4)
        page.attendre(ouvert, "la fenêtre des monnaies")
        page.cliquer(page.css('dialog#question button[data-valeur="USD"]'))
        page.repondre("oui")
        self.assertEqual(page.valeur("MIRVAE.MONNAIE_IDENT"), "USD")
        self.assertNotEqual(page.valeur("MIRVAE.COURS"), "1")


class FacturesRecuesTest(unittest.TestCase):
    """Supplier invoices received to review, in the folder of a demo dossier: one
    accepted as proposed, one corrected on the entry screen and saved there."""

    def test_acceptee_puis_corrigee(self):
        self.serveur = servi(self)
        self.serveur.sql("UPDATE COMPT SET CHARGE_ACCOUNT = '601000' WHERE NUMCP = '401001'")
        taxe = ("<ram:ApplicableTradeTax>{}<ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>20"
                "</ram:RateApplicablePercent></ram:ApplicableTradeTax>")
        # R-3's seller, unknown, has a right-to-left override in its name.
        for numero, vendeur in (("R-1", "Scierie Maurel Frères"), ("R-2", "Scierie Maurel Frères"),
                                ("R-3", "Scierie\u202e Inconnue " + "X" * 200)):
            chemin = os.path.join(self.serveur.dir, numero + ".xml")
            with open(chemin, "w", encoding="utf-8") as f:
                f.write(
                    "<rsm:CrossIndustryInvoice xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100' "
                    "xmlns:ram='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100' "
                    "xmlns:udt='urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100'><rsm:ExchangedDocument>"
                    f"<ram:ID>{numero}</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime><udt:DateTimeString "
                    f"format='102'>{datetime.date.today():%Y%m%d}</udt:DateTimeString></ram:IssueDateTime>"
                    "</rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction><ram:IncludedSupplyChainTradeLineItem>"
                    "<ram:SpecifiedLineTradeSettlement>" + taxe.format("") + "<ram:SpecifiedTradeSettlementLine"
                    "MonetarySummation><ram:LineTotalAmount>100.00</ram:LineTotalAmount></ram:SpecifiedTradeSettlement"
                    "LineMonetarySummation></ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>"
                    f"<ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:Name>{vendeur}</ram:Name>"
                    "</ram:SellerTradeParty><ram:BuyerTradeParty><ram:Name>Atelier Castagnède SARL</ram:Name>"
                    "</ram:BuyerTradeParty></ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeSettlement>"
                    "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>" + taxe.format(
                        "<ram:CalculatedAmount>20.00</ram:CalculatedAmount><ram:BasisAmount>100.00</ram:BasisAmount>") +
                    "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>100.00</ram:LineTotalAmount>"
                    "<ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID='EUR'>20.00"
                    "</ram:TaxTotalAmount><ram:GrandTotalAmount>120.00</ram:GrandTotalAmount><ram:DuePayableAmount>120.00"
                    "</ram:DuePayableAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
                    "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>")
            subprocess.run([MIRVAE, "import", self.serveur.dossier, "facture", chemin, "--to-review"], check=True,
                           stdout=subprocess.DEVNULL)
        page = Page.accueil(self.driver, self.serveur.adresse)
        bouton = lambda texte: page.driver.find_element(By.XPATH, f'//button[text()="{texte}"]')
        page.cliquer(bouton("Factures reçues"))
        self.assertEqual([td.text for td in page.tous("#ecran tbody tr:first-child td")][:5],
                         ["Scierie Maurel Frères", "R-1", datetime.date.today().strftime("%d/%m/%Y"), "120.00 EUR", "prête"])
        # Its reason reads in its order, written out where the name hides a character, its button in view.
        self.assertIn("n'a le nom « Scierie\\u202e Inconnue", page.css("#ecran tbody tr:last-child").text)
        self.assertTrue(page.driver.execute_script("return document.querySelector('#ecran tbody tr:last-child "
                                                   "button').getBoundingClientRect().right <= innerWidth"))
        page.cliquer(bouton("Revoir"))
        self.assertEqual([h.text for h in page.tous("#ecran h3")], ["Facture n° R-1 reçue", "Saisie proposée"])
        page.cliquer(bouton("Accepter"))
        self.assertEqual(page.journal("erreur"), [])
        bouton("Revoir").click()  # R-2, corrected: on the entry screen, saved by the person
        page.libre()
        bouton("Corriger").click()
        page.ecran("MIRVAE-GESTION2")
        self.assertEqual(page.valeur("V_TOT_TTC"), "120,00")
        self.assertEqual(self.serveur.sql("SELECT count(*) FROM MIRVAE WHERE SUPPLIER_INVOICE = 'R-2'"), [(0,)])
        page.enregistrer()
        self.assertEqual(self.serveur.sql("SELECT SUPPLIER_INVOICE, TTC + 0 FROM MIRVAE WHERE TYPE = 'FF' AND "
                                          "SUPPLIER_INVOICE LIKE 'R-%' ORDER BY 1"), [("R-1", 120), ("R-2", 120)])
        page.cliquer(bouton("Factures reçues"))
        self.assertEqual(self.serveur.sql("SELECT STATUS FROM RECEIVED_INVOICE"), [("E",), ("E",), ("",)])


class ClotureTest(unittest.TestCase):
    """The page "Clôture" at the keyboard: a day to come refused, then today's validated;
    the month's VAT return shown; a report the dossier cannot give refused in words."""

    def test_validation_au_clavier(self):
        serveur = servi(self)
        serveur.sql("INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE) VALUES ('00000000001', 'VT1', 'VT', date('now'))")
        page = Page(self.driver, self.driver.current_window_handle)
        self.driver.get(serveur.adresse)
        page.attendre(lambda: page.driver.find_element(By.XPATH, '//button[text()="Clôture"]'), "le menu").click()
        page.attendre(lambda: page.actif() == "INPUT", "la date de validation")
        page.accessible("la clôture")
        # Nothing is validated without a question: "n" gives the field back, "o" validates.
        for jours, reponse, sorte, dit in ((0, "n", None, None), (1, "o", "erreur", "pas encore passé"),
                                           (0, "o", "succes", "1 pièce validée jusqu'au")):
            page.clavier(Keys.CONTROL, "a")
            page.clavier((datetime.date.today() + datetime.timedelta(days=jours)).strftime("%d/%m/%Y"), Keys.ENTER)
            page.attendre(page.question, "la question")
            page.clavier(reponse)
            if dit:
                page.attendre(lambda: dit in " ".join(page.journal(sorte)), dit)
            else:
                page.attendre(lambda: page.actif() == "INPUT" and not page.question(), "la date rendue")
                self.assertEqual(serveur.sql("SELECT IMPUT FROM PIECE"), [("",)])
        self.assertEqual(serveur.sql("SELECT IMPUT, NVALI FROM PIECE"), [("O", 1)])
        # A day the page cannot read leaves no count of pieces behind it.
        page.clavier(Keys.CONTROL, "a")
        page.clavier("31/02/2026", Keys.TAB)
        page.attendre(lambda: page.css("#cloture-attente").text == "", "le compte effacé")
        # A period it cannot read is refused; the quarter's VAT return, typed as the field
        # says, shown under the validation, the refusal gone.
        page.css("#tva-periode").send_keys("13/2026", Keys.ENTER)
        page.attendre(lambda: "n'est pas un mois" in " ".join(page.journal("erreur")), "le refus de la période")
        aujourdhui = datetime.date.today()
        page.css("#tva-periode").clear()
        page.css("#tva-periode").send_keys(f"T{(aujourdhui.month - 1) // 3 + 1}/{aujourdhui.year}", Keys.ENTER)
        page.attendre(lambda: "Déclaration de TVA" in page.css("#tva-resultat").text, "la déclaration de TVA")
        self.assertEqual((page.journal("erreur"), page.css("#tva-resultat").get_attribute("role")), ([], "status"))
        page.accessible("la déclaration de TVA")
        # « Déposer » files the return shown, whatever the field reads by then.
        fin = aujourdhui.replace(day=1) - datetime.timedelta(days=1)
        page.css("#tva-periode").send_keys(Keys.CONTROL, "a", Keys.NULL, fin.strftime("%m/%Y"), Keys.ENTER)
        page.attendre(lambda: fin.strftime("%m/%Y") in page.css("#tva-resultat h4").text, "le mois passé")
        page.css("#tva-periode").send_keys(Keys.CONTROL, "a", Keys.NULL, "13/2026")
        page.driver.find_element(By.XPATH, '//button[text()="Déposer"]').click()
        page.repondre("oui")
        page.attendre(lambda: serveur.sql("SELECT PERIOD_END FROM VAT_RETURN") == [(fin.isoformat(),)], "le dépôt")
        # A report fetched is said; one for a day no exercise holds is refused in words, on the page.
        page.css("#etat-du").send_keys(Keys.ENTER)
        page.attendre(lambda: page.journal("succes") == ["État « Balance générale » téléchargé : balance.pdf."], "le succès")
        page.css("#etat-du").send_keys("01/02/1999", Keys.ENTER)
        page.attendre(lambda: "aucun exercice du dossier ne tient le 01/02/1999" in " ".join(page.journal("erreur")),
                      "le refus de l'état")


class RapprochementTest(unittest.TestCase):
    """The page "Rapprochement" at the keyboard: a line proposed by a kept rule is accepted;
    a line with nothing proposed is corrected to an account, shown before it is entered, and
    entered with a rule from its label."""

    def test_accepter_et_corriger_au_clavier(self):
        serveur = servi(self)
        releve, jour = os.path.join(serveur.dir, "releve.ofx"), datetime.date.today().strftime("%Y%m%d")
        with open(releve, "w", encoding="utf-8") as f:
            f.write("<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>EUR<BANKACCTFROM><ACCTID>123</BANKACCTFROM>"
                    f"<BANKTRANLIST><STMTTRN><TRNTYPE>DEBIT<DTPOSTED>{jour}<TRNAMT>-12.50<FITID>F1"
                    "<NAME>FRAIS TENUE DE COMPTE</STMTTRN>"
                    f"<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>{jour}<TRNAMT>250<FITID>F2<NAME>VIR CLIENT DIVERS</STMTTRN>"
                    f"</BANKTRANLIST><LEDGERBAL><BALAMT>237.50<DTASOF>{jour}</LEDGERBAL></STMTRS></STMTTRNRS>"
                    "</BANKMSGSRSV1></OFX>")
        for commande in (("import", serveur.dossier, "releve", releve, "--compte", "512100"),
                         ("releve", serveur.dossier, "--compte", "512100", "--regle", "FRAIS", "--vers", "627000")):
            subprocess.run([MIRVAE, *commande], check=True, stdout=subprocess.DEVNULL)
        page = Page(self.driver, self.driver.current_window_handle)
        self.driver.get(serveur.adresse)
        page.attendre(lambda: page.driver.find_element(By.XPATH, '//button[text()="Rapprochement"]'), "le menu").click()
        actif = lambda: self.driver.switch_to.active_element
        correction = lambda: page.attendre(lambda: actif().get_attribute("id") == "corr-2-compte", "le compte corrigé")
        # The menu's own button holds the focus until the page is drawn.
        page.attendre(lambda: actif().text == "Accepter", "le bouton Accepter de la première ligne")
        self.assertIn("627000", page.css("#ecran table").text)
        page.clavier(Keys.ENTER)
        page.attendre(lambda: "Ligne n° 1 saisie" in " ".join(page.journal("succes")), "la ligne saisie")
        # Nothing is proposed for the other line: the keyboard is on its correction.
        page.attendre(lambda: actif().text == "Corriger", "le bouton Corriger")
        page.clavier(Keys.ENTER)
        correction()
        page.clavier(Keys.ESCAPE)
        self.assertEqual((actif().text, page.tous("tr.correction")), ("Corriger", []))
        page.clavier(Keys.ENTER)
        correction()
        page.clavier("758000")
        page.attendre(lambda: "contrepartie choisie 758000" in page.css("#corr-2-proposition").text, "la proposition")
        page.accessible("la correction d'une ligne")
        page.clavier(Keys.TAB)
        page.clavier(Keys.SPACE)
        self.assertEqual(actif().get_attribute("value"), "VIR CLIENT DIVERS")
        page.clavier(Keys.CONTROL, "a", Keys.NULL, "CLIENT DIVERS", Keys.ENTER)
        page.attendre(lambda: page.journal("succes"), "la ligne corrigée saisie")
        self.assertRegex(page.journal("succes")[0], r"^Ligne n° 2 saisie : pièce \S+\. Règle gardée : un libellé "
                                                    r"contenant « CLIENT DIVERS » va au compte 758000\.$")
        self.assertEqual(serveur.sql("SELECT (SELECT group_concat(STATUS) FROM BANK_LINE), PATTERN FROM BANK_RULE "
                                     "WHERE ACCOUNT = '758000'"), [("E,E", "CLIENT DIVERS")])


class ConnexionTest(unittest.TestCase):
    """Without users the page says it opens on this computer only; with them it asks who
    is there, a consultation user's creation is refused, signing out asks before work is
    lost, and a tab whose sign-in ended takes its screens back once signed in again."""

    def test_connexion_et_refus_du_role(self):
        serveur = servi(self)
        page = Page(self.driver, self.driver.current_window_handle)
        self.driver.get(serveur.adresse)
        page.attendre(lambda: page.css("#sans-utilisateur").is_displayed(), "l'avis : aucun utilisateur")
        self.assertFalse(page.css("#deconnexion").is_displayed())  # nobody to sign out
        for nom, role in (("anne", "administrateur"), ("claire", "consultation")):
            subprocess.run([MIRVAE, "user", "add", serveur.dossier, nom, "--role", role, "--user", "anne"],
                           input="mot de passe de " + nom + "\n", text=True, check=True, stdout=subprocess.DEVNULL)
        self.driver.refresh()

        def se_connecter(nom):
            page.attendre(lambda: page.css("#connexion-nom").is_displayed(), "le formulaire de connexion")
            page.css("#connexion-nom").clear()
            page.css("#connexion-nom").send_keys(nom)
            page.css("#connexion-mdp").send_keys("mot de passe de " + nom, Keys.ENTER)
            page.attendre(lambda: page.css("nav button").is_displayed(), "le menu")
        page.attendre(lambda: page.css("#connexion-nom").is_displayed(), "le formulaire de connexion")
        page.accessible("la connexion")
        se_connecter("claire")
        page.attendre(lambda: self.driver.switch_to.active_element.tag_name == "button", "le clavier dans le menu")
        self.assertNotEqual(self.driver.switch_to.active_element.value_of_css_property("outline-style"), "none")
        page.ouvrir_liste(1)
        # What the role may not do is offered greyed; pressed all the same, the server refuses it.
        self.assertEqual([b.is_displayed() for b in page.tous("nav button[data-saisie]")], [False] * 6)
        creer = page.css('#ecran button[data-action="CREER"]')
        self.assertFalse(creer.is_enabled())
        self.driver.execute_script("arguments[0].disabled = false", creer)
        page.appuyer("CREER")
        page.attendre(lambda: page.journal("erreur"), "le refus")
        self.assertIn("(consultation) n'a pas le droit de saisir", page.journal("erreur")[0])
        # The validation of the pieces is offered greyed, with the reason, no question asked first.
        page.cliquer(next(b for b in page.tous("nav button") if b.text == "Clôture"))
        page.attendre(lambda: page.tous("form.cloture p.interdit"), "la raison")
        self.assertFalse(page.css('form.cloture button[type="submit"]').is_enabled())
        self.assertIn("(consultation) n'a pas le droit de valider", page.css("form.cloture p.interdit").text)

        # Signing out with an entry not saved asks first, as closing it does.
        page.css("#deconnexion").click()
        se_connecter("anne")
        page.ouvrir_liste(1)
        page.saisir_facture("Gîtes du Moulin Bas", [("706300", "250")])
        page.css("#deconnexion").click()
        page.repondre("0")
        self.assertEqual((page.code(), page.valeur("VLIBCP1")), ("MIRVAE-GESTION1", "Gîtes du Moulin Bas"))
        # The sign-in ends under it (left idle), then signing out cannot close the screens: the form says so,
        # and what is not saved; signed in again, the tab takes its screens back.
        piece = page.valeur("MIRVAE.NPIEC")
        serveur.sql("UPDATE SIGNIN SET LAST_USE = 0")
        page.css("#deconnexion").click()
        page.repondre("2")
        page.attendre(lambda: page.css("#connexion-avis").is_displayed(), "l'avis de fin de connexion")
        self.assertIn(f"Facture client {piece} n'est pas enregistrée : reconnectez-vous sous le même nom",
                      page.css("#connexion-avis").text)
        self.driver.execute_script("document.getElementById('code').textContent = ''")
        se_connecter("anne")
        page.ecran("MIRVAE-GESTION1")
        self.assertEqual((page.valeur("VLIBCP1"), len(page.lignes())), ("Gîtes du Moulin Bas", 1))
        # Signed out in another tab, then another user signs in at this one: anne's screens there are
        # closed at once, and the newcomer is told whose they were and what they had not saved.
        self.driver.switch_to.new_window("tab")
        self.driver.get(serveur.adresse)
        autre = Page(self.driver, self.driver.current_window_handle)
        autre.attendre(lambda: autre.css("#deconnexion").is_displayed(), "le bouton de déconnexion")
        autre.cliquer(autre.css("#deconnexion"))
        page.ici().geste("nouvelle_ligne")
        se_connecter("claire")
        page.attendre(lambda: page.css("#expiree").is_displayed(), "ce qui est abandonné")
        self.assertEqual(page.css("#expiree-perdu").text, f"Ils étaient à « anne », dont la connexion a pris fin. "
                                                          f"Facture client {piece} n'a pas été enregistrée.")
        self.assertEqual(serveur.sql("SELECT ID FROM SCREEN_SESSION WHERE USERNAME = 'anne' AND EXPIRED = 0"), [])


def captures(folder):
    """The README's pictures: the entry screen of an invoice with its lines, and the list."""
    serveur = Serveur()
    driver = navigateur()
    try:
        page = Page.accueil(driver, serveur.adresse)
        page.ouvrir_liste(1)
        for client, lignes in (("Brasserie Lissandre", [("706300", "1500"), ("708500", "80")]),
                               ("Gîtes du Moulin Bas", [("706300", "2340,50")])):
            page.saisir_facture(client, lignes)
            page.enregistrer()
            page.geste("fermer")
            page.ecran("MIRVAE-ACCES1")
        page.saisir_facture("SCI Berthomieu", [("706300", "4200"), ("708500", "135,40")])
        page.champ("MIRVAE.INPIE").click()
        driver.save_screenshot(os.path.join(folder, "entree.png"))
        page.geste("abandonner_ligne") if page.tous('tr.courante') else None
        page.appuyer("B_ABAND_DOC")
        page.repondre("2")
        page.ecran("MIRVAE-ACCES1")
        page.cliquer(page.lignes()[0])
        driver.save_screenshot(os.path.join(folder, "liste.png"))
    finally:
        driver.quit()
        serveur.arreter()


if __name__ == "__main__":
    if webdriver is None or not os.path.exists(CHROMEDRIVER):
        print("Chromium, chromium-driver ou python3-selenium manque : test sauté")
        sys.exit(77)
    MIRVAE = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 2 and sys.argv[1] == "--screenshots":
        captures(sys.argv[2])
        sys.exit(0)
    if sys.argv[1:] == ["--postgresql"]:
        with open(os.environ.get("MIRVAE_PG_CLUSTER", "/nonexistent")) as f:
            Serveur.grappe = f.readline().strip()
        if not Serveur.grappe.startswith("/"):
            print("pas de serveur PostgreSQL de test : test sauté", Serveur.grappe)
            sys.exit(77)
        sys.argv[1:] = ["PageTest.test_3_deux_onglets_saisissent_en_meme_temps"]
    if sys.argv[1:2] == ["--sauf"]:
        # Every class but the one named, so that the longest runs beside the rest.
        sys.argv[1:] = [n for n, c in list(globals().items()) if isinstance(c, type) and
                        issubclass(c, unittest.TestCase) and n != sys.argv[2]]
    unittest.main(verbosity=2)
