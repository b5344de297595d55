/*
 * Copies one JSON value from a token reader to a token writer by pairing each peeked token with
 * its read call and the matching write call. A depth count rises at each opening bracket and falls
 * at each closing one, so the loop ends once the value's brackets balance. A scalar value takes a
 * single pass.
 */
#include "xlib/xJson/lib/x.JSONCopy.h"

namespace wisp {

void CopyJSONValue(XJSONReader& in, XJSONWriter& out) {
  int depth = 0;
  do {
    switch (in.Peek()) {
      case jstoBeginObject:
        in.ReadBeginObject();
        out.WriteBeginObject();
        ++depth;
        break;
      case jstoBeginArray:
        in.ReadBeginArray();
        out.WriteBeginArray();
        ++depth;
        break;
      case jstoEndObject:
        in.ReadEndObject();
        out.WriteEndObject();
        --depth;
        break;
      case jstoEndArray:
        in.ReadEndArray();
        out.WriteEndArray();
        --depth;
        break;
      case jstoName: out.WriteAnyName(UnescapeJSONText(in.ReadName())); break;
      case jstoBoolean: out.WriteBoolean(in.ReadBoolean()); break;
      case jstoNull:
        in.ReadNull();
        out.WriteNull();
        break;
      case jstoText: out.WriteString(in.ReadString()); break;
      case jstoNumber:
        if (in.IsInt64()) out.WriteInteger(in.ReadInt64());
        else out.WriteDouble(in.ReadDouble());
        break;
      case jstoEOF: return;
    }
  } while (depth > 0);
}

}  // namespace wisp
