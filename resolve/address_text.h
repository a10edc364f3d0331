// Text rules for addresses: plain string work, no parsing of the address.
#pragma once

#include <string>
#include <string_view>

namespace vget {

// The address up to and including its last "/" (inside a query, if the query holds one);
// empty when there is no "/". Gives `url_head` from the master playlist address and the
// segment base from `url`.
std::string through_last_slash(std::string_view address);

}  // namespace vget
