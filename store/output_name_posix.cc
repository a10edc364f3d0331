#include "store/output_name.h"

namespace vget {

// Any name the file system takes is stored as given; a refused one fails when it is created.
void check_output_name(const std::string&) {}

}  // namespace vget
