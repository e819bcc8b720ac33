// A company's year at any size, for measuring the program on books shaped like a real
// company's: `mirvae generate DOSSIER --operations N [--seed S]`.
//
// The rows are not invented: a handful of model operations (each kind, VAT at 20, 10,
// 5.5 and 2.1 %, analytic keys, full and partial settlements, a foreign-currency
// settlement with its exchange difference) is typed through the real screens on a copy
// of the new dossier, and the generator repeats what the screens and the ledger wrote,
// with fresh identifiers, piece numbers, days, tiers and amounts. A change in how an
// operation is posted reaches the generated books without a change here.
#pragma once

#include <ostream>
#include <string>

namespace app {

// Makes a new company dossier at `path` (exercise 01/01/2024 to 31/12/2024), with its
// chart of tiers (about 5,000 clients, 1,500 suppliers and 200 staff a million
// operations, a few at least) and analytic sections and keys, then `operations`
// operations of the six kinds spread over the exercise, posted, due dates settled in
// part, the same books for the same seed. HostError for a path that exists, a count
// below 1, or a model operation the screens refused; nothing is left at `path` then.
void generateCompanyYear(const std::string& path, long operations, unsigned seed);

// The dossier `generateCompanyYear` starts from: the company, its analytics and its
// tiers for `operations`, no operation yet. HostError as creerSociete gives it.
void createGeneratedCompany(const std::string& path, long operations);

// Types the model operations the generator copies on the dossier at `path` (made by
// createGeneratedCompany), through the entry screens, as a user would. HostError with
// what the screens showed when one was refused.
void typeModelOperations(const std::string& path);

// How many rows each table of the generated books holds, one table a line.
void describeGenerated(const std::string& path, std::ostream& out);

}  // namespace app
