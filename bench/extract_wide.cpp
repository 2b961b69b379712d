// Metadata extraction of a schema of wide tables against isql-fb -x: 2,500
// tables of 30 columns (domains, defaults, collations, a computed column),
// each with a primary key, a unique key, a check, a foreign key, two indices
// and descriptions, plus 600 views, 600 procedures, 1,200 triggers and 300
// domains (the sizes can be given as arguments in that order). Each round
// runs isql-fb -x and then the extraction, each as a child process; prints
// the medians of the times, of the pairs' ratios (goal: at most 0.5) and of
// the peak memory of each (goal: at most 50 MB for the extraction).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/fb_bench.h"
#include "bench/metadata_schema.h"

namespace {

using namespace bench;

constexpr int kRounds = 3;

// The columns after ID; TITLE, STATUS and KIND take a domain each.
constexpr const char* WideColumns =
    "  PARENT_ID INTEGER,\n"
    "  CODE CHAR(10) NOT NULL,\n"
    "  NAME VARCHAR(60) DEFAULT '' NOT NULL,\n"
    "  TITLE %A,\n"
    "  AMOUNT NUMERIC(18,4) DEFAULT 0,\n"
    "  PRICE DECIMAL(9,2) DEFAULT 0 CHECK (PRICE >= 0),\n"
    "  QUANTITY SMALLINT DEFAULT 1,\n"
    "  TOTAL BIGINT,\n"
    "  RATE DOUBLE PRECISION,\n"
    "  RATIO FLOAT,\n"
    "  CREATED TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,\n"
    "  CHANGED TIMESTAMP,\n"
    "  VALID_FROM DATE,\n"
    "  VALID_TO DATE,\n"
    "  START_TIME TIME,\n"
    "  ACTIVE BOOLEAN DEFAULT TRUE,\n"
    "  STATUS %B,\n"
    "  KIND %C,\n"
    "  EMAIL VARCHAR(120),\n"
    "  PHONE VARCHAR(30) CHARACTER SET ASCII,\n"
    "  STREET VARCHAR(80),\n"
    "  CITY VARCHAR(40) COLLATE UNICODE_CI_AI,\n"
    "  ZIP CHAR(8),\n"
    "  COUNTRY CHAR(2) DEFAULT 'DE',\n"
    "  NOTE VARCHAR(500),\n"
    "  MEMO BLOB SUB_TYPE TEXT,\n"
    "  IMAGE BLOB SUB_TYPE BINARY,\n"
    "  ORDER_NO INTEGER DEFAULT 0 NOT NULL,\n"
    "  FULL_NAME COMPUTED BY (CODE || ' ' || NAME),\n";

constexpr const char* DescribedColumns[] = {"ID", "NAME", "AMOUNT", "CREATED", "NOTE"};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

std::string Domain(int d) {
  const std::string name = "D" + std::to_string(d);
  switch (d % 3) {
    case 0:
      return "CREATE DOMAIN " + name + " AS VARCHAR(" + std::to_string(10 + d % 50) +
             ") DEFAULT 'x' NOT NULL CHECK (VALUE <> '');\n";
    case 1: return "CREATE DOMAIN " + name + " AS NUMERIC(15,2) DEFAULT 0 CHECK (VALUE >= 0);\n";
    default: return "CREATE DOMAIN " + name + " AS INTEGER DEFAULT 1 NOT NULL;\n";
  }
}

std::string Table(int t, int domains) {
  const std::string name = "T" + std::to_string(t);
  std::string columns = Replaced(WideColumns, "%A", "D" + std::to_string(t % domains));
  columns = Replaced(columns, "%B", "D" + std::to_string((t + 1) % domains));
  columns = Replaced(columns, "%C", "D" + std::to_string((t + 2) % domains));
  return "CREATE TABLE " + name + " (\n  ID INTEGER NOT NULL,\n" + columns + "  CONSTRAINT PK_" + name +
         " PRIMARY KEY (ID),\n  CONSTRAINT UQ_" + name + " UNIQUE (CODE),\n" +
         "  CHECK (VALID_TO IS NULL OR VALID_TO >= VALID_FROM));\n";
}

// Foreign keys, indices and descriptions of a table, once the tables exist.
std::string TableExtras(int t) {
  const std::string name = "T" + std::to_string(t);
  std::string sql;
  if (t > 0)
    sql += "ALTER TABLE " + name + " ADD CONSTRAINT FK_" + name + " FOREIGN KEY (PARENT_ID) REFERENCES T" +
           std::to_string(t - 1) + " (ID) ON DELETE CASCADE;\n";
  sql += "CREATE INDEX IX_" + name + "_NAME ON " + name + " (NAME, CITY);\n";
  sql += "CREATE DESCENDING INDEX IX_" + name + "_CREATED ON " + name + " (CREATED);\n";
  sql += "COMMENT ON TABLE " + name + " IS 'Table " + std::to_string(t) + " of the wide schema';\n";
  for (const char* column : DescribedColumns)
    sql += "COMMENT ON COLUMN " + name + "." + column + " IS 'The " + column + " of " + name + "';\n";
  return sql;
}

std::string WideSchema(const MetadataSizes& s) {
  // Few transactions: committing every statement makes the build slow.
  std::string sql = "SET AUTODDL OFF;\n";
  for (int d = 0; d < s.Domains; ++d) sql += Domain(d);
  sql += "COMMIT;\n";
  for (int t = 0; t < s.Tables; ++t) sql += Table(t, s.Domains);
  sql += "COMMIT;\n";
  for (int t = 0; t < s.Tables; ++t) sql += TableExtras(t);
  sql += "COMMIT;\n";
  for (int v = 0; v < s.Views; ++v)
    sql += "CREATE VIEW V" + std::to_string(v) + " (ID, NAME, AMOUNT, CITY) AS SELECT ID, NAME, AMOUNT, CITY FROM T" +
           std::to_string(v % s.Tables) + " WHERE AMOUNT > " + std::to_string(v) + ";\n";
  return sql + MetadataCode(s.Tables, s.Procedures, s.Triggers) + "COMMIT;\n";
}

// The sizes given as arguments: tables, views, procedures, triggers, domains.
MetadataSizes WideSizes(int argc, char** argv) {
  auto arg = [&](int index, int fallback) { return argc > index ? std::atoi(argv[index]) : fallback; };
  MetadataSizes sizes{};
  sizes.Tables = std::max(1, arg(1, 2500));
  sizes.Views = arg(2, 600);
  sizes.Procedures = arg(3, 600);
  sizes.Triggers = arg(4, 1200);
  sizes.Domains = std::max(1, arg(5, 300));
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (RunsAsExtractionChild(argc, argv)) return 0;
    const MetadataSizes sizes = WideSizes(argc, argv);
    const BenchDir dir(QUAVER_BENCH_FBROOT);
    const std::string database = dir.File("wide.fdb");
    CreateDatabase(database);
    std::ofstream(dir.File("schema.sql")) << WideSchema(sizes);
    IsqlChild({"-b", "-i", dir.File("schema.sql"), database});

    std::vector<double> isqlTimes, extractTimes, ratios, isqlPeaks, extractPeaks;
    for (int round = 0; round < kRounds; ++round) {
      const TChildRun isql = IsqlChild({"-x", "-o", dir.File("isql.sql"), database});
      const TChildRun extract = ExtractInChild(database, dir.File("extract.sql"), false);
      isqlTimes.push_back(isql.Seconds);
      extractTimes.push_back(extract.Seconds);
      ratios.push_back(extract.Seconds / isql.Seconds);
      isqlPeaks.push_back(isql.PeakMegabytes);
      extractPeaks.push_back(extract.PeakMegabytes);
    }
    std::printf("%d tables of 30 columns, %d views, %d procedures, %d triggers, %d domains\n"
                "isql-fb -x: %.2f s, peak %.1f MB\nextraction: %.2f s, peak %.1f MB (goal <= 50 MB)\n"
                "ratio: %.2f (median of %d pairs; goal <= 0.5)\n",
                sizes.Tables, sizes.Views, sizes.Procedures, sizes.Triggers, sizes.Domains, Median(isqlTimes),
                Median(isqlPeaks), Median(extractTimes), Median(extractPeaks), Median(ratios), kRounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
