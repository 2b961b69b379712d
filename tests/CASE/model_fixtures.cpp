/*
 * Builds design-model files in memory as nested tagged records, and moves such bytes into and out
 * of documents. Begin opens a record and End closes the innermost open one, so each helper that
 * writes into a shared builder has to leave it at the depth where it found it. FullModel opens the
 * document and table records, and TableLists and Fields fill in the lists of the open table.
 * Loading goes through a real file and saving through a memory stream, so tests can compare models
 * and bytes at both ends.
 */
#include "tests/CASE/model_fixtures.h"

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace quaver::test {

namespace {

// Writes one field for each type code from 0 to 17 into the table record that is open. Some values
// differ for a single code, so that a value read into the wrong member or field shows in the dump:
// only F10 has a sub type, only F6 a character set, only F17 a domain. Not null follows the parity
// of the code.
void Fields(ModelFileBuilder& b) {
  b.Begin(250);
  for (int type = 0; type <= 17; ++type) {
    b.Begin(300).Str(311, "F" + std::to_string(type)).Str(312, "field " + std::to_string(type)).Byte(313, 1);
    b.Int(301, type).Byte(302, type % 2).Int(303, type == 10 ? 1 : 0).Int(304, type == 11 ? 8 : 20);
    b.Int(305, type == 11 || type == 16 ? -2 : 0).Int(314, 0).Str(306, "").Str(307, type == 9 ? "WIN1252" : "");
    b.Str(308, type == 2 ? "0" : "").Str(309, type == 6 ? "UTF8" : "").Str(310, type == 17 ? "DMONEY" : "");
    b.Str(315, type == 2 ? "F2 >= 0" : "").Byte(316, type == 14).End();
  }
  b.End();
}

// A column list is one record per column, repeated under the same tag, and the order of the
// records is the order of the columns: F9, then F6. The index with an expression has no column
// records.
void TableLists(ModelFileBuilder& b) {
  Fields(b);
  b.Begin(251);
  b.Begin(450).Str(454, "IX_NAME").Str(455, "").Byte(456, 1).Byte(451, 0).Byte(452, 1).Str(457, "");
  b.Str(453, "F9").Str(453, "F6").End();
  b.Begin(450).Str(454, "ix_upper").Str(455, "").Byte(456, 1).Byte(451, 1).Byte(452, 0).Str(457, "UPPER(F9)").End();
  b.End();
  b.Begin(252);
  b.Begin(350).Str(357, "PK_CUSTOMER").Str(358, "").Byte(359, 1).Str(353, "").Int(354, 0).Int(355, 0).Int(356, 0);
  b.Str(351, "F2").End();
  b.Begin(350).Str(357, "FK_SELF").Str(358, "").Byte(359, 1).Str(353, "CUSTOMER").Int(354, 1).Int(355, 1).Int(356, 2);
  b.Str(351, "F14").Str(352, "F2").End();
  b.Begin(350).Str(357, "INTEG_7").Str(358, "").Byte(359, 1).Str(353, "").Int(354, 2).Int(355, 0).Int(356, 0);
  b.Str(351, "F9").End();
  b.End();
  b.Begin(253).Begin(500).Str(502, "CK_F2").Str(503, "").Byte(504, 1).Str(501, "F2 < 100").End().End();
  b.Begin(254);
  b.Begin(400).Str(406, "BI_CUSTOMER").Str(407, "").Byte(408, 1).Byte(401, 1).Int(402, 0);
  b.Str(403, "BEGIN END").Str(404, "CUSTOMER").Int(405, 0).End();
  b.End();
}

}  // namespace

// Handles go by kind: layers from 201, areas from 301, objects 401 to 408. The stored counters, 50
// for name numbers and 500 for handles, lie above all numbers in use, so a test can tell how far a
// load moves them.
std::string FullModel() {
  ModelFileBuilder b;
  b.Begin(10).Pair(11, 8000, 6000).Int(13, 50).Int(21, 500).Int(14, 7).Double(16, 12.5).Byte(17, 1).Int(18, 2);
  b.Int(19, 40).Byte(29, 1).Int(25, 3).Int(27, 0x45).Pair(26, 4, 6).Byte(28, 0).Int(33, 204).Int(34, 1).Byte(20, 0);
  b.Str(31, "/* pre */").Str(32, "/* post */").Str(35, "").Str(36, "").Str(37, "ColorA=FFFFFF");
  b.Begin(600).Layer(201, "Base", true, true).Layer(202, "Extra", false, false).End();
  b.Begin(650).Area(301, "Main", true).Area(302, "Second", false).End();
  b.Begin(12);
  b.Begin(50).Int(67, 401).Int(59, 2).Int(60, 0x000080).Str(51, "CUSTOMER").Byte(52, 1).Int(53, 0xFFFFFF);
  // Area handles and rectangles pair up by position: area 301 gets the first rectangle and 302 the
  // second. An area added here needs its rectangle at the same place.
  b.Font(54).Int(55, 0x000000).Int(74, 301).Int(74, 302).Rects(65, {{100, 100, 300, 400}, {10, 10, 210, 310}});
  b.Int(75, 201).Byte(72, 0).Str(62, "customers").Str(70, "/* before */").Str(71, "/* after */").Byte(63, 1);
  // Record 73 is the stored place in the object list. The objects carry 0 to 7 in file order, each
  // kind under its own tag, so sorting by place changes nothing here.
  b.Int(73, 0);
  TableLists(b);
  b.End();
  b.Begin(50).Int(67, 402).Int(59, 1).Int(60, 0).Str(51, "ORDERS").Byte(52, 0).Int(53, 0xFFFFFF).Font(54);
  b.Int(55, 0).Int(74, 301).Int(74, 302).Rects(65, {{600, 100, 800, 300}, {400, 10, 600, 210}}).Int(75, 201);
  b.Byte(72, 1).Str(62, "").Str(70, "").Str(71, "").Byte(63, 1).Int(73, 1);
  b.Begin(250).Begin(300).Str(311, "ID").Str(312, "").Byte(313, 1).Int(301, 2).Byte(302, 1).End().End();
  b.End();
  b.Begin(850).Int(865, 403).Int(857, 1).Int(858, 0).Str(851, "V_CUST").Str(852, "CREATE VIEW V_CUST AS SELECT 1 FROM RDB$DATABASE");
  b.Byte(853, 0).Int(854, 0xFAE6CF).Font(855).Int(856, 0).Int(870, 301).Rects(861, {{100, 600, 300, 700}});
  b.Int(859, 3).Int(871, 201).Byte(868, 0).Str(863, "a view").Byte(864, 1).Int(869, 2);
  b.Begin(254).Begin(400).Str(406, "V_BU").Str(407, "").Byte(408, 1).Byte(401, 0).Int(402, 5);
  b.Str(403, "AS BEGIN END").Str(404, "V_CUST").Int(405, 2).End().End();
  b.End();
  b.Begin(700).Int(712, 404).Int(706, 1).Int(707, 0).Str(701, "remember\r\nthis").Byte(702, 0).Int(703, 0xE1FFFF);
  b.Font(704).Int(705, 0).Int(717, 301).Rects(710, {{600, 600, 700, 650}}).Int(708, 4).Int(718, 202).Byte(715, 0);
  b.Int(716, 3).End();
  b.Begin(100).Int(107, 405).Int(101, 3).Int(102, 0xFF).Int(112, 301).Rects(104, {{0, 0, 50, 50}}).Int(113, 202);
  b.Byte(110, 0).Int(111, 4).End();
  b.Begin(150).Int(157, 406).Int(151, 1).Int(152, 0).Int(162, 301).Int(162, 302);
  b.Rects(154, {{900, 900, 1000, 1000}, {5, 5, 6, 6}}).Int(163, 201).Byte(160, 1).Int(161, 5).End();
  // Record 211 holds the number of points for each area, which splits the flat list below: the
  // first three belong to area 301, the last three to 302. Record 212 holds one polyline flag per
  // area; its length is given because a plain literal would end at the zero byte.
  b.Begin(214).Int(217, 407).Int(226, 402).Int(227, 401).Int(228, 301).Int(228, 302).Ints(211, {3, 3});
  b.Points(210, {{700, 200}, {500, 250}, {200, 250}, {500, 100}, {300, 150}, {100, 100}}).Bytes(212, std::string("\1\0", 2));
  // Line style and line ends are stored one above the value in memory: 2, 3 and 2 here read back
  // as line=1 and ends=2/1.
  b.Int(224, 2).Str(206, "orders of").Byte(213, 1).Font(207).Int(208, 0).Int(216, 0x00FF00).Int(220, 3).Int(221, 2);
  b.Byte(222, 0).Int(225, 6).End();
  b.Begin(215).Int(217, 408).Int(226, 404).Int(227, 403).Int(228, 301).Ints(211, {2});
  b.Points(210, {{650, 625}, {200, 650}}).Bytes(212, std::string("\0", 1)).Int(224, 1).Str(206, "").Byte(213, 0);
  b.Font(207).Int(208, 0).Int(216, 0).Int(220, 1).Int(221, 1).Byte(222, 0).Int(225, 7).End();
  b.End();
  b.Begin(255);
  // Written out of order, as the loaded list is expected sorted by name: A, b, c.
  for (const char* name : {"b", "A", "c"}) {
    b.Begin(550).Int(551, 9).Byte(552, 0).Int(553, 0).Int(554, 40).Int(555, 0).Int(560, 0).Str(556, "");
    b.Str(557, "").Str(558, "").Str(559, name).Byte(561, 1).Str(562, "").Str(563, "").End();
  }
  b.End();
  b.Begin(257).Begin(1000).Str(1001, "E_NOPE").Str(1002, "It's not allowed").Str(1003, "").Byte(1004, 1).End().End();
  // The value is stored as text and is 2 to the power of 40, too large for an int32. The generate
  // flag of a generator has tag 1004, the same as that of an exception.
  b.Begin(258).Begin(1100).Str(1101, "G_ID").Str(1103, "1099511627776").Str(1102, "ids").Byte(1004, 0).End().End();
  b.Begin(256).Begin(800).Str(801, "P_RUN").Str(802, "CREATE PROCEDURE P_RUN AS BEGIN END").Str(803, "");
  b.Byte(804, 1).End().End();
  return b.End().Data();
}

// The records are spliced in as they are, so each must be complete and closed. Handles 101 and 102
// are taken by the layer and the area.
std::string ModelWithObjects(const std::string& objectRecords) {
  ModelFileBuilder b;
  b.Begin(10).DefaultSettings();
  b.Begin(600).Layer(101, "Default Layer", true, true).End();
  b.Begin(650).Area(102, "Main Subject Area", true).End();
  b.Begin(12).Raw(objectRecords).End();
  return b.End().Data();
}

// Makes one to four edits, with all randomness drawn from the caller's generator. A cut at offset
// 0 empties the string, and the loop then stops, because the next remainder would divide by zero.
std::string MutateModelBytes(std::string bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !bytes.empty(); ++i) {
    const size_t at = random() % bytes.size();
    switch (random() % 5) {
      case 0: bytes[at] = static_cast<char>(random()); break;
      case 1: bytes.resize(at); break;
      case 2:  // an absurd int32 where a length or count may stand
        // Little-endian FF FF FF 7F is 2147483647, the largest int32; the next case writes 00 00
        // 00 80, the smallest. Near the end of the string only the bytes that still fit are
        // changed.
        for (int k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<char>(k == 3 ? 0x7F : 0xFF);
        break;
      case 3:
        for (int k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<char>(k == 3 ? 0x80 : 0x00);
        break;
      // Inserting one to eight bytes shifts all that follows, so the lengths of the enclosing
      // records no longer match their content.
      default: bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random()))); break;
    }
  }
  return bytes;
}

void KeepFixture(const std::string& name, const std::string& bytes) {
  const std::filesystem::path dir = BuildDir() / "tests" / "fixtures";
  std::filesystem::create_directories(dir);
  WriteFile(dir / name, bytes);
}

// The document is not const because saving changes it: the modified mark and the undo snapshots
// are cleared. The copy goes by size, as the bytes contain zeros.
std::string SaveDocument(TDocument& document) {
  TMemoryStream64 stream;
  document.SaveToStream(stream);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// False means that the load failed; the reason is then in the editor's LastLoadError.
bool LoadBytes(TCaseEditor& editor, const std::string& bytes) {
  TempDir dir;
  WriteFile(dir.Path() / "model.dm", bytes);
  return editor.LoadFromFile(dir.File("model.dm"));
}

}  // namespace quaver::test
