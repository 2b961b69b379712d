#include "block/parser_keywords.h"

#include "block/parse_context.h"

#include <initializer_list>
#include <utility>

#include "platform/rtl/strings.h"

namespace quaver {

namespace {

using TKeywordCodes = std::initializer_list<std::pair<const char*, int>>;
using TVersions = std::initializer_list<int>;

void AddAll(TKeywordList& keywords, TKeywordCodes codes) {
  for (const auto& [text, code] : codes) keywords.Add(text, code);
}

bool Listed(int serverVersion, TVersions versions) {
  for (int v : versions) {
    if (v == serverVersion) return true;
  }
  return false;
}

void AddFor(TKeywordList& keywords, int serverVersion, TVersions versions, TKeywordCodes codes) {
  if (Listed(serverVersion, versions)) AddAll(keywords, codes);
}

void AddCommonKeywords(TKeywordList& k) {
  AddAll(k, {{"ALL", 257},        {"ALTER", 258},     {"AND", 259},       {"ANY", 260},
             {"AS", 261},         {"ASC", 262},       {"ASCENDING", 262}, {"AVG", 263},
             {"BEGIN", 264},      {"BETWEEN", 265},   {"BLOB", 266},      {"BY", 267},
             {"CAST", 268},       {"CHARACTER", 269}, {"COLLATE", 270},   {"CONTAINING", 271},
             {"COUNT", 272},      {"CREATE", 273},    {"CURRENT", 274},   {"CURSOR", 275},
             {"DATE", 276},       {"DECIMAL", 278},   {"DECLARE", 279},   {"DELETE", 280},
             {"DESC", 281},       {"DESCENDING", 281}, {"DISTINCT", 282}, {"DO", 283},
             {"ELSE", 284},       {"END", 285},       {"ESCAPE", 286},    {"EXCEPTION", 287},
             {"EXECUTE", 288},    {"EXISTS", 289},    {"EXIT", 290},      {"FOR", 291},
             {"FROM", 292},       {"FULL", 293},      {"GDSCODE", 294},   {"GEN_ID", 295},
             {"GROUP", 296},      {"HAVING", 297},    {"IF", 298},        {"IN", 299},
             {"INNER", 300},      {"INDEX", 301},     {"INSERT", 302},    {"INTEGER", 303},
             {"INTO", 304},       {"IS", 305},        {"JOIN", 306},      {"CHAR", 307},
             {"DOUBLE", 308},     {"FLOAT", 309},     {"LONG", 310},      {"NULL", 311},
             {"NUMERIC", 312},    {"UPPER", 313},     {"VALUE", 314},     {"LEFT", 315},
             {"LIKE", 316},       {"MAX", 317},       {"MERGE", 318},     {"MIN", 319},
             {"NATIONAL", 320},   {"NATURAL", 321},   {"NCHAR", 322},     {"NOT", 323},
             {"OF", 324},         {"ON", 325},        {"OR", 326},        {"ORDER", 327},
             {"OUTER", 328},      {"PLAN", 329},      {"POST_EVENT", 330}, {"PRECISION", 331},
             {"PROCEDURE", 332},  {"REAL", 333},      {"RETURNING_VALUES", 334},
             {"RETURNS", 335},    {"RIGHT", 336},     {"SEGMENT", 337},   {"SELECT", 338},
             {"SET", 339},        {"SINGULAR", 340},  {"SIZE", 341},      {"SMALLINT", 342},
             {"SOME", 343},       {"SORT", 344},      {"SQLCODE", 345},   {"STARTING", 346},
             {"SUB_TYPE", 347},   {"SUSPEND", 348},   {"SUM", 349},       {"THEN", 350},
             {"UNION", 351},      {"UPDATE", 352},    {"USER", 353},      {"VALUES", 354},
             {"VARCHAR", 355},    {"VARIABLE", 356},  {"VARYING", 357},   {"WHEN", 358},
             {"WHERE", 359},      {"WHILE", 360},     {"WITH", 361},      {"TRIGGER", 362},
             {"ACTIVE", 363},     {"INACTIVE", 364},  {"BEFORE", 365},    {"AFTER", 366},
             {"POSITION", 367},   {"INT", 395},       {"VIEW", 396},      {"CHECK", 397},
             {"OPTION", 398}});
}

void AddVersionKeywords(TKeywordList& k, int sv, int dialect) {
  if (sv != svIB5x) {
    AddAll(k, {{"TIMESTAMP", 381}, {"EXTRACT", 383}, {"YEAR", 384}, {"MONTH", 385}, {"DAY", 386},
               {"HOUR", 387}, {"MINUTE", 388}, {"SECOND", 389}, {"WEEKDAY", 390}, {"YEARDAY", 391},
               {"CURRENT_DATE", 392}, {"CURRENT_TIME", 393}, {"CURRENT_TIMESTAMP", 394},
               {"CURRENT_USER", 399}, {"CURRENT_ROLE", 400}, {"BREAK", 401}, {"FIRST", 402},
               {"SKIP", 403}, {"SUBSTRING", 404}});
    if (dialect == 2 || dialect == 3) k.Add("TIME", 382);
  }
  AddFor(k, sv, {0, 3, 7, 8, 9, 10, 11, 12}, {{"ROWS", 405}});
  AddFor(k, sv, {0, 3, 6, 7, 8, 9, 10, 11, 12}, {{"TO", 406}});
  AddFor(k, sv, {0, 3, 7, 8, 10, 11}, {{"PERCENT", 407}, {"TIES", 408}});
  AddFor(k, sv, {0, 5, 6, 9, 12},
         {{"BIGINT", 409}, {"ROWS_AFFECTED", 413}, {"LEAVE", 427}, {"INSERTING", 429},
          {"DELETING", 430}, {"UPDATING", 431}, {"STATEMENT", 432}, {"ROW_COUNT", 435},
          {"CURRENT_TRANSACTION", 436}, {"CURRENT_CONNECTION", 437}});
  AddFor(k, sv, {0, 5, 9, 12},
         {{"DEFAULT", 412}, {"NULLIF", 414}, {"COALESCE", 415}, {"NULLS", 416}, {"LAST", 417},
          {"LOCK", 428}});
  AddFor(k, sv, {0, 5, 6, 9, 10, 11, 12}, {{"CASE", 418}});
  AddFor(k, sv, {0, 6},
         {{"IIF", 419}, {"__MONEY", 433}, {"__NMONEY", 434}, {"GENERATOR", 442},
          {"STATISTICS", 443}, {"PAD", 446}});
  AddFor(k, sv, {0, 6, 9, 12}, {{"TRIM", 445}, {"LEADING", 447}, {"TRAILING", 448}, {"BOTH", 449}});
  AddFor(k, sv, {0, 7, 8, 10, 11},
         {{"BOOLEAN", 420}, {"TRUE", 421}, {"FALSE", 422}, {"UNKNOWN", 423}, {"GLOBAL", 424},
          {"TEMPORARY", 425}, {"PRESERVE", 426}});
  AddFor(k, sv, {0, 8, 10, 11}, {{"SAVEPOINT", 438}, {"RELEASE", 439}, {"WORK", 441}});
  AddFor(k, sv, {0, 8, 10, 11, 12}, {{"ROLLBACK", 440}});
  AddFor(k, sv, {0, 9, 12},
         {{"CLOSE", 453}, {"OPEN", 464}, {"FETCH", 465}, {"RETURNING", 469}, {"CROSS", 473}});
  AddFor(k, sv, {0, 12},
         {{"COMMIT", 460}, {"TYPE", 474}, {"MATCHING", 476}, {"MATCHED", 477}, {"USING", 478},
          {"CONNECT", 479}, {"DISCONNECT", 480}, {"TRANSACTION", 481}, {"START", 482}});
  AddFor(k, sv, {0, 6, 12}, {{"DATEDIFF", 486}, {"DATEADD", 487}});
}

}  // namespace

void TKeywordList::Add(const std::string& text, int code) { Codes_.emplace(UpperCase(text), code); }

std::vector<std::string> TKeywordList::Texts() const {
  std::vector<std::string> texts;
  for (const auto& entry : Codes_) texts.push_back(entry.first);
  return texts;
}

int TKeywordList::Find(const std::string& word) const {
  auto it = Codes_.find(UpperCase(word));
  return it == Codes_.end() ? 0 : it->second;
}

void RegisterSQLKeywords(TKeywordList& keywords, int serverVersion, int dialect) {
  AddCommonKeywords(keywords);
  AddVersionKeywords(keywords, serverVersion, dialect);
}

void RegisterBlockKeywords(TKeywordList& keywords) {
  AddAll(keywords, {{"CONNECTION", 450}, {"USE", 451},      {"VLMBLOCK", 452},   {"CLOSE", 453},
                    {"PASSWORD", 454},   {"NAMES", 455},    {"DBNAME", 456},     {"CLIENTLIB", 457},
                    {"DATABASE", 458},   {"PAGE_SIZE", 459}, {"COMMIT", 460},    {"SQL_DIALECT", 461},
                    {"DROP", 462},       {"VARIANT", 463},  {"CASE", 418},       {"TRY", 466},
                    {"FINALLY", 467},    {"EXPORT", 468},   {"TO", 406},         {"OPEN", 464},
                    {"FETCH", 465},      {"CLOSE", 453},    {"EXCEPT", 471},     {"RAISE", 472},
                    {"RETURNING", 469},  {"FOREACH", 483},  {"KEY", 484},        {"SKIP", 403},
                    {"NULLS", 416}});
}

}  // namespace quaver
