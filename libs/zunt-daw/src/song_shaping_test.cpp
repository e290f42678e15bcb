#include "api_song_build.hpp"
