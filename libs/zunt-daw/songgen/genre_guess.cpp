#include "songgen/import_describe.hpp"
