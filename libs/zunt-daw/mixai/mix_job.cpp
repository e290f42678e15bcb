#include "mixai/mix_assist.hpp"
