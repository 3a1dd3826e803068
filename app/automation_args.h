// The automation argument helpers: how the program's automation methods read their optional
// arguments. A missing argument (VT_ERROR), Null or Nothing, or a value that does not convert,
// gives the caller's default; conversions never raise. Also the document an argument names.
// Called by the automation objects; UI thread only.
#pragma once

#include "platform/com/variant.h"

#include <functional>
#include <string>

class CDocument;
class QRb;

bool VariantIsMissing(const VARIANT* v);
bool VariantToBool(const VARIANT* v, bool def);
// A text counts only when it starts with a digit (so "-3" and "x" give the default): a text
// that does not is a name, as column arguments that take a number or a label rely on.
std::int32_t VariantToLong(const VARIANT* v, std::int32_t def);
// out becomes the default (empty for none); a string is taken as it is, other values as text.
void VariantToString(std::string& out, const VARIANT* v, const char* def);
// The value list of an automation Properties object passed as the argument, else empty.
QRb VariantToQRb(const VARIANT* v);
// Reads the list of a Properties object (the automation module installs it).
void SetPropertiesReader(std::function<bool(IDispatch* object, QRb& out)> reader);

// CqVanduApp::GetDocumentFromVariant (declared with the application object) is here too.
