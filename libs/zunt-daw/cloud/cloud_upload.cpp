#include "cloud/cloud.hpp"
