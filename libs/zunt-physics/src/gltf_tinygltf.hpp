#pragma once
// The glTF parser's header with the settings every file of the model reader shares: JSON from the
// system's nlohmann-json, no image decoding or writing of its own (the model keeps no images).
// Included only by the model reader's .cpp files, since it pulls in the whole JSON library.

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>
