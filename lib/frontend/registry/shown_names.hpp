// The names messages show. Later stages see internal names (namespaced
// names flattened, specialised clones, let-renamed locals and statics);
// a message shows the name the user wrote.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// The user's spelling of an internal function or variable name: a flattened
// namespaced name as its dotted path and name ("stats.mean"), a specialised
// clone as its base function, one file's private function as its name, a
// let-renamed local or a hoisted static as its source name. Any other name
// is returned as it is.
std::string shownName(std::string_view internal);

}  // namespace ombrix
