// The model file as a whole: what a new document writes, a model with every
// record kind, and load-save-load.
#include <gtest/gtest.h>

#include "CASE/case_editor.h"
#include "tests/CASE/model_fixtures.h"
#include "tests/support/model/model_dump.h"

namespace quaver::test {
namespace {

// What FullModel must read back as, so a change to either needs the other. Colors are decimal
// here: 0xFFFFFF is 16777215. The \r\n in the note is literal text, since a raw string processes
// no escapes. Some values are not in the file as shown: the ellipse's record names layer 202 alone
// and the default layer 201 joins it, and the link's bounds come from its paths. On area 302 its
// curve reaches y 133.33, short of the middle point at 150, while the polyline on 301 reaches its
// own at 250.
const char* const FullModelDump = R"dump(Document size=8000x6000 s14=7 s16=12.5 short=1 drawmode=2 maxdesc=40 linknames=1 header=3 row=69 s26=4,6 markclipped=0 charset=204 s34=1 autoroute=0
Texts pre="/* pre */" post="/* post */" format="" autoinc="" colors="ColorA=FFFFFF"
Layer 201 "Base" visible=1 default=1
Layer 202 "Extra" visible=0 default=0
Area 301 "Main" main=1 current
Area 302 "Second" main=0
Table "CUSTOMER" handle=401 border=2/128 font=Arial/-11#d6b2cb41 fontcolor=0 locked=0 areas=[301(100,100,300,400) 302(10,10,210,310)] layers=[201] shadow=1 color=16777215 gen=1 desc="customers" pre="/* before */" post="/* after */"
  Field "F0" desc="field 0" gen=1 type=0 notnull=0 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F1" desc="field 1" gen=1 type=1 notnull=1 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F2" desc="field 2" gen=1 type=2 notnull=0 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="0" charset="" domain="" check="F2 >= 0" autoinc=0
  Field "F3" desc="field 3" gen=1 type=3 notnull=1 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F4" desc="field 4" gen=1 type=4 notnull=0 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F5" desc="field 5" gen=1 type=5 notnull=1 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F6" desc="field 6" gen=1 type=6 notnull=0 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="UTF8" domain="" check="" autoinc=0
  Field "F7" desc="field 7" gen=1 type=7 notnull=1 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F8" desc="field 8" gen=1 type=8 notnull=0 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F9" desc="field 9" gen=1 type=9 notnull=1 sub=0 size=20 scale=0 prec=0 computed="" collate="WIN1252" default="" charset="" domain="" check="" autoinc=0
  Field "F10" desc="field 10" gen=1 type=10 notnull=0 sub=1 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F11" desc="field 11" gen=1 type=11 notnull=1 sub=0 size=8 scale=-2 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F12" desc="field 12" gen=1 type=12 notnull=0 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F13" desc="field 13" gen=1 type=13 notnull=1 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F14" desc="field 14" gen=1 type=14 notnull=0 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=1
  Field "F15" desc="field 15" gen=1 type=15 notnull=1 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F16" desc="field 16" gen=1 type=16 notnull=0 sub=0 size=20 scale=-2 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
  Field "F17" desc="field 17" gen=1 type=17 notnull=1 sub=0 size=20 scale=0 prec=0 computed="" collate="" default="" charset="" domain="DMONEY" check="" autoinc=0
  Index "IX_NAME" desc="" gen=1 desc=0 unique=1 computed="" columns=[F9,F6]
  Index "ix_upper" desc="" gen=1 desc=1 unique=0 computed="UPPER(F9)" columns=[]
  Key "PK_CUSTOMER" desc="" gen=1 type=0 ref="" rules=0/0 columns=[F2] refcolumns=[]
  Key "FK_SELF" desc="" gen=1 type=1 ref="CUSTOMER" rules=1/2 columns=[F14] refcolumns=[F2]
  Key "INTEG_7" desc="" gen=1 type=2 ref="" rules=0/0 columns=[F9] refcolumns=[]
  Check "CK_F2" desc="" gen=1 condition="F2 < 100"
  Trigger "BI_CUSTOMER" desc="" gen=1 active=1 pos=0 type=0 table="CUSTOMER" body="BEGIN END"
Table "ORDERS" handle=402 border=1/0 font=Arial/-11#d6b2cb41 fontcolor=0 locked=1 areas=[301(600,100,800,300) 302(400,10,600,210)] layers=[201] shadow=0 color=16777215 gen=1 desc="" pre="" post=""
  Field "ID" desc="" gen=1 type=2 notnull=1 sub=0 size=0 scale=0 prec=0 computed="" collate="" default="" charset="" domain="" check="" autoinc=0
View "V_CUST" number=3 handle=403 border=1/0 font=Arial/-11#d6b2cb41 fontcolor=0 locked=0 areas=[301(100,600,300,700)] layers=[201] shadow=0 color=16443087 gen=1 desc="a view" text="CREATE VIEW V_CUST AS SELECT 1 FROM RDB$DATABASE"
  Trigger "V_BU" desc="" gen=1 active=0 pos=5 type=2 table="V_CUST" body="AS BEGIN END"
Note "remember\r\nthis" number=4 handle=404 border=1/0 font=Arial/-11#d6b2cb41 fontcolor=0 locked=0 areas=[301(600,600,700,650)] layers=[202] shadow=0 color=14811135
Ellipse handle=405 border=3/255 font=/0#f1fc1875 fontcolor=0 locked=0 areas=[301(0,0,50,50)] layers=[201 202]
Rectangle handle=406 border=1/0 font=/0#f1fc1875 fontcolor=0 locked=1 areas=[301(900,900,1000,1000) 302(5,5,6,6)] layers=[201]
TableLink from=402 to=401 handle=407 border=1/65280 font=Arial/-11#d6b2cb41 fontcolor=0 locked=0 areas=[301(200,200,700,250) 302(100,100,500,133.33333333333334)] layers=[] name="orders of" show=1 line=1 ends=2/1
  Path 301 polyline=1 points=(700,200)(500,250)(200,250) curve=0
  Path 302 polyline=0 points=(500,100)(300,150)(100,100) curve=41
GeneralLink from=404 to=403 handle=408 border=1/0 font=Arial/-11#d6b2cb41 fontcolor=0 locked=0 areas=[301(200,625,650,650)] layers=[] name="" show=0 line=0 ends=0/0
  Path 301 polyline=0 points=(650,625)(200,650) curve=0
Domain "A" desc="" gen=1 type=9 notnull=0 sub=0 size=40 scale=0 prec=0 collate="" default="" charset="" check=""
Domain "b" desc="" gen=1 type=9 notnull=0 sub=0 size=40 scale=0 prec=0 collate="" default="" charset="" check=""
Domain "c" desc="" gen=1 type=9 notnull=0 sub=0 size=40 scale=0 prec=0 collate="" default="" charset="" check=""
Exception "E_NOPE" desc="" gen=1 message="It's not allowed"
Generator "G_ID" desc="ids" gen=0 value=1099511627776
Procedure "P_RUN" desc="" gen=1 text="CREATE PROCEDURE P_RUN AS BEGIN END"
)dump";

// Reads a little-endian int32 at a byte offset. Each char goes through uint8_t first, as a byte of
// 0x80 or more could otherwise extend its sign over the higher bytes. The offset is not checked,
// so four bytes must exist from there: 3A 00 00 00 gives 58.
int32_t IntAt(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  return static_cast<int32_t>(value);
}

// Payload offsets of records 13 and 21: after the document header (6) and
// record 11 (14), each record 10 bytes.
constexpr size_t NextNameNumberAt = 26;
// Worked out: 6 + 14 puts record 13 at 20, and its own 6-byte header puts its payload at 26.
// Record 21 starts 10 bytes after record 13, so its payload is at 36. Both hold only while the
// writer puts records 11, 13 and 21 first and in that order.
constexpr size_t FirstFreeHandleAt = 36;

TEST(ModelFile, NewDocumentSavesItsDefaults) {
  TCaseEditor editor;
  const std::string saved = SaveDocument(*editor.Document);
  // Written before the checks, so the bytes are on disk for a look when a check fails.
  KeepFixture("new_document.dm", saved);
  // The fixed size guards against the writer and the builder changing together, which the
  // comparison below would not notice.
  EXPECT_EQ(saved.size(), 393u);
  EXPECT_EQ(saved, ModelFileBuilder::NewDocument());
}

// The load is checked with EXPECT, so the dump is still compared after a failed load and shows how
// much of the model arrived.
TEST(ModelFile, ModelWithEveryRecordKindLoadsWhole) {
  KeepFixture("full_model.dm", FullModel());
  TCaseEditor editor;
  EXPECT_TRUE(LoadBytes(editor, FullModel())) << editor.LastLoadError;
  EXPECT_EQ(editor.LastLoadError, "");
  EXPECT_EQ(ModelDump(*editor.Document), FullModelDump);
}

// The first save is compared by dump and not with the bytes of FullModel, since the writer need
// not use the same records as the fixture. Byte equality is asked only between two saves, where
// the same writer made both.
TEST(ModelFile, LoadSaveLoadKeepsTheModel) {
  TCaseEditor first;
  ASSERT_TRUE(LoadBytes(first, FullModel()));
  const std::string saved = SaveDocument(*first.Document);
  TCaseEditor second;
  ASSERT_TRUE(LoadBytes(second, saved)) << second.LastLoadError;
  EXPECT_EQ(ModelDump(*second.Document), FullModelDump);

  // Every member read took a handle, and every table, note, view, layer and
  // area a name number, so the counters stand past the stored values.
  EXPECT_EQ(IntAt(saved, NextNameNumberAt), 50 + 8);
  // Twelve handles: two layers, two areas and the eight objects 401 to 408. Shapes and links count
  // here but take no name number; domains, generators and the like take neither.
  EXPECT_EQ(IntAt(saved, FirstFreeHandleAt), 500 + 12);
  std::string again = SaveDocument(*second.Document);
  // Fatal on purpose: with different sizes the offsets and the byte comparison below would say
  // little.
  ASSERT_EQ(again.size(), saved.size());
  // The second load starts from the counters of the first save, 58 and 512, and takes the same 8
  // and 12 again.
  EXPECT_EQ(IntAt(again, NextNameNumberAt), 58 + 8);
  EXPECT_EQ(IntAt(again, FirstFreeHandleAt), 512 + 12);
  // Each load advances the two counters, so they are the one expected difference. Copying them
  // over from the first save, four bytes for four, lets the rest be compared byte for byte.
  again.replace(NextNameNumberAt, 4, saved, NextNameNumberAt, 4);
  again.replace(FirstFreeHandleAt, 4, saved, FirstFreeHandleAt, 4);
  EXPECT_EQ(again, saved);
}

// The two fatal checks before the save matter: without a pending change and a snapshot, the checks
// after it would pass without saving having cleared anything. The last one makes sure that saving
// does not leave undo switched off.
TEST(ModelFile, SavingClearsModifiedAndTheUndoRing) {
  TCaseEditor editor;
  // Hiding the layer is one change through its setter, which marks the document modified and takes
  // one undo snapshot.
  editor.Document->Layers->Layer(0)->SetVisible(false);
  ASSERT_TRUE(editor.Document->Modified);
  ASSERT_EQ(editor.Document->UndoSnapshots().size(), 1u);
  SaveDocument(*editor.Document);
  EXPECT_FALSE(editor.Document->Modified);
  EXPECT_TRUE(editor.Document->UndoSnapshots().empty());
  EXPECT_FALSE(editor.Document->UndoDisabled);
}

}  // namespace
}  // namespace quaver::test
