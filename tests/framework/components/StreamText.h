#pragma once
// Component streams as byte strings, for the streaming tests to build and compare streams.

#include <string>

#include "framework/Classes.h"

// The stream's whole contents.
inline std::string StreamBytes(TMemoryStream& M) {
  return std::string(static_cast<const char*>(M.GetMemory()), size_t(M.GetSize()));
}

// A binary component stream as text, and text as a binary stream.
inline std::string StreamBinaryToText(const std::string& B) {
  TMemoryStream In, Out;
  if (!B.empty()) In.WriteBuffer(B.data(), Integer(B.size()));
  In.SetPosition(0);
  ObjectBinaryToText(&In, &Out);
  return StreamBytes(Out);
}
inline std::string StreamTextToBinary(const std::string& T) {
  TMemoryStream In, Out;
  if (!T.empty()) In.WriteBuffer(T.data(), Integer(T.size()));
  In.SetPosition(0);
  ObjectTextToBinary(&In, &Out);
  return StreamBytes(Out);
}

// Root written as a stream, and as its text.
inline std::string ComponentBinary(TComponent* Root) {
  TMemoryStream M;
  M.WriteComponent(Root);
  return StreamBytes(M);
}
inline std::string ComponentText(TComponent* Root) { return StreamBinaryToText(ComponentBinary(Root)); }
