// The printer-information class of the print settings. Nothing in the program measures a
// printer page, so it carries no operation of its own.
#pragma once

#include "platform/Object.h"

namespace kv::editor {

class TCodeEditPrinterInfo : public TObject {};

}  // namespace kv::editor
