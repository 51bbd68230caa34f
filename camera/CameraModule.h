#pragma once
// The entry points of the camera module (tillora_camera, beside the program), looked up by name. The
// interface version changes with every change to visitors/CameraSource.h, so a module of another
// build is refused instead of called.
#include "visitors/CameraSource.h"

constexpr int kCameraModuleInterfaceVersion = 1;
#define TILLORA_CAMERA_VERSION_SYMBOL "TilloraCameraModuleVersion"
#define TILLORA_CAMERA_OPEN_SYMBOL "TilloraCameraOpen"
extern "C" {
using TCameraModuleVersionFn = int (*)();
// The system's default camera; null when there is none. The caller owns the result.
using TCameraOpenFn = ICameraSource* (*)();
}
