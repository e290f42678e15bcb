#include "articulate/artic.hpp"
