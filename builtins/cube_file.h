// The files of a pivot cube. The native form is our own binary format,
// versioned: "QVCUBE", a 16-bit version (1), then the dimensions (names,
// wrap, forecasting, member captions), the measures (names, calc type,
// format) and the cells (a member index per dimension, -1 for a total, and
// a figure per measure), every number little-endian and every text a 32-bit
// length and its bytes. The XML form holds the same in the element
// "PivotCube.": Dimensions/Dimension/Member, Measures/Measure and
// Cells/Cell/Value, names and figures as attributes and texts, in UTF-8.
#pragma once

#include <string>

namespace quaver {

class TPivotCube;

void SaveCubeToFile(const TPivotCube& cube, const std::string& fileName);
// Replaces the cube's definitions and cells; a file that is no cube file of
// a known version raises EReadError.
void LoadCubeFromFile(TPivotCube& cube, const std::string& fileName);

// The declaration, then the "PivotCube." element. Texts are converted to
// UTF-8 from the Firebird character set they are in (SetTextToUtf8); tab,
// line feed and carriage return go as character references, and a text
// with another control character raises EXmlError.
std::string CubeToXml(const TPivotCube& cube, const std::string& charset);

}  // namespace quaver
