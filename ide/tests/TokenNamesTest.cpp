// The language's token codes and the highlighter's token kinds share names (tkString): one unit
// includes both and reaches each through its own subsystem.
#include <type_traits>

#include "ide/BasicHightLighter.h"
#include "lang/Keywords.h"

namespace kv::ide::test {

static_assert(!std::is_same_v<decltype(lang::tkString), decltype(ide::tkString)>,
              "the language's and the highlighter's tkString are different enumerators");

}  // namespace kv::ide::test
