// Models that refer to what they do not hold: the texts still come, and
// the comparison runs through.
#include <gtest/gtest.h>

#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;
using Lines = std::vector<std::string>;

TEST(BadModels, AColumnOfAMissingDomainIsTypedByTheQuotedName) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  TTblData& table = model.Add<TTblData>("T");
  TFldData& column = model.Column(table, "A");
  column.DataType = dtDomain;
  column.DomainName = "No where";
  // The lookup gives null, and the texts below must cope with it: the type falls back to the
  // domain's name, in quotes because it has a space and small letters, and the default is empty.
  EXPECT_EQ(column.GetDomain(), nullptr);
  EXPECT_EQ(column.GetDataTypeText(), "\"No where\"");
  EXPECT_EQ(column.GetDefaultSource(), "");
  EXPECT_EQ(table.GetCreateText(), "CREATE TABLE T(A \"No where\")");
}

TEST(BadModels, KeysAndIndicesOnMissingTablesAndAKeyWithoutReferencedColumns) {
  test::Comparison comparison;
  comparison.Target.Objs().IBServerOptions().SQLDialect = 1;
  test::ModelBuilder& model = comparison.MasterModel;
  model.Constraint(TCtrData::ctPrimaryKey, "PK_GHOST", "GHOST", {"ID"});
  // The referenced table O is missing from the model as well and no referenced columns are given,
  // so the statement ends in a bare REFERENCES O with no column list.
  model.Constraint(TCtrData::ctForeignKey, "FK_GHOST", "GHOST", {"O_ID"}, [](TCtrData& c) {
    c.RefTableName = "O";
    c.DeleteRule = 2;
  });
  // The index is added last but written first: the script goes from indices to primary keys to
  // foreign keys, with a RECONNECT before the foreign key.
  TIdxData& index = model.Add<TIdxData>("IX_GHOST");
  index.TableName = "GHOST";
  index.AddColumn("A");
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec),
            (Lines{"3|SET AUTODDL ON", "7|/* Create index... */", "6|CREATE INDEX IX_GHOST ON GHOST(A)", "7|",
                   "7|/* Create Primary Key... */", "6|ALTER TABLE GHOST ADD CONSTRAINT PK_GHOST PRIMARY KEY (ID)",
                   "7|/* Create Foreign Key... */", "1|RECONNECT",
                   "6|ALTER TABLE GHOST ADD CONSTRAINT FK_GHOST FOREIGN KEY (O_ID) REFERENCES O ON DELETE CASCADE"}));
}

}  // namespace
}  // namespace quaver
