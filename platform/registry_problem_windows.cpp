// On Windows the registration script runs over the platform's own registry,
// whose failures say all they have to say in their status.
#include "registration_script.h"

extern "C" const char* QfRegistryProblem() {
    return "";
}
