// inicrypt: INI files enciphered under a password. The whole public
// library in one header.
//
// Copyright the inicrypt authors. MIT licence.
#pragma once

#include <inicrypt/ini_document.h>
#include <inicrypt/status.h>
