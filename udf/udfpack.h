// udfpack: user-defined functions for the Firebird engine. Each function is
// exported under its name and again with a leading underscore; arguments
// arrive by address, blobs as blob-callback records, results returned by
// address come from ib_util_malloc for the engine to free. No function lets
// an exception out, and each one accepts null addresses and NULL blobs.
#pragma once

#include <ibase.h>

#define UDFPACK_API __attribute__((visibility("default")))

namespace quaver {

extern "C" {

UDFPACK_API ISC_TIMESTAMP* NowUTC();
UDFPACK_API ISC_LONG Cmp_Blobs(BLOBCALLBACK a, BLOBCALLBACK b);
UDFPACK_API void Integer_To_Blob(const ISC_LONG* value, BLOBCALLBACK result);
UDFPACK_API void Double_To_Blob(const double* value, BLOBCALLBACK result);
UDFPACK_API void TimeStamp_To_Blob(const ISC_TIMESTAMP* value, BLOBCALLBACK result);
UDFPACK_API void String_To_Blob(const char* value, BLOBCALLBACK result);
UDFPACK_API void Concat_Blobs(BLOBCALLBACK a, BLOBCALLBACK b, BLOBCALLBACK result);
UDFPACK_API ISC_LONG Blob_To_Integer(BLOBCALLBACK blob);
UDFPACK_API double Blob_To_Double(BLOBCALLBACK blob);
UDFPACK_API ISC_TIMESTAMP* Blob_To_TimeStamp(BLOBCALLBACK blob);
UDFPACK_API char* Blob_To_String(BLOBCALLBACK blob);
UDFPACK_API ISC_LONG Blob_Length(BLOBCALLBACK blob);
UDFPACK_API ISC_LONG String_Length(const char* value);
UDFPACK_API char* String_Copy(const char* value, const ISC_LONG* start, const ISC_LONG* count);
UDFPACK_API ISC_LONG Memo_Line_Count(BLOBCALLBACK blob);
UDFPACK_API char* Memo_Get_Line(BLOBCALLBACK blob, const ISC_LONG* line);
UDFPACK_API ISC_LONG Bit_And(const ISC_LONG* a, const ISC_LONG* b);
UDFPACK_API ISC_LONG Bit_Or(const ISC_LONG* a, const ISC_LONG* b);
UDFPACK_API ISC_LONG Bit_Not(const ISC_LONG* a);
UDFPACK_API ISC_LONG Bit_Xor(const ISC_LONG* a, const ISC_LONG* b);

}  // extern "C"

}  // namespace quaver
