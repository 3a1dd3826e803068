// Colouring text-block text with a formatter: each line's colour classes become runs of text
// colour in the model. The editor colours the lines it changes; loading a script colours all
// of them. Until the editor's colour settings exist, JxDefaultClassColour gives the colours.
#pragma once

#include "script/editor/CJxFormater.h"
#include "script/textblock/CWylTextLayout.h"

#include <functional>
#include <optional>

// The colour of a class; nothing (automatic colour) for plain text.
using JxClassColour = std::function<std::optional<COLORREF>(std::uint16_t cls)>;

std::optional<COLORREF> JxDefaultClassColour(std::uint16_t cls);

// Colours every line that holds a character of [start, end).
void JxColourLines(CWylTextLayout& model, int start, int end, CJxFormater& formatter,
                   const JxClassColour& colourOf = JxDefaultClassColour);
