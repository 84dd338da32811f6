// The environment, as the backends read it.
#pragma once

#include <cstdlib>
#include <string>

namespace kemro {

// The variable's value; empty when it is unset.
inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace kemro
