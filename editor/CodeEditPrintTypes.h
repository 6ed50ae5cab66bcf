// Types shared by the print settings: frame kinds, unit systems, print status and the events.
#pragma once

#include <cstdint>

#include "platform/Method.h"

namespace kv::editor {

// Frames drawn around a header or footer.
enum TFrameType : std::uint8_t { ftLine, ftBox, ftShaded };
// A set of frame kinds (bit 1 << kind).
using TFrameTypes = std::uint8_t;
constexpr TFrameTypes FrameSet(TFrameType t) { return TFrameTypes(1u << t); }

// The unit in which margins are read and written.
enum TUnitSystem : std::uint8_t { usMM, usCM, usInch, muThousandthsOfInches };

// Where a print job stands when it reports.
enum TCodePrintStatus : std::uint8_t { psBegin, psNewPage, psEnd };

// Alignment of a header or footer text.
enum class TPrintAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// (Sender, Status, PageNumber, var Abort): the handler may set Abort to stop the job.
using TPrintStatusEvent =
    TMethod<void(TObject* sender, TCodePrintStatus status, int pageNumber, bool& abort)>;
// (Sender, LineNumber, PageNumber): a line has been printed.
using TPrintLineEvent = TMethod<void(TObject* sender, int lineNumber, int pageNumber)>;

}  // namespace kv::editor
