#pragma once

#include <string>

// Shortest text that reads back to the identical double or float; "null" for values JSON cannot hold.
std::string JsonNumber(double value);
std::string JsonNumber(float value);
// A JSON string literal with the needed escapes; the input is UTF-8.
std::string JsonString(const std::string& text);
// The core's texts are Windows-1252 bytes (degree sign 0xB0); terminals want UTF-8.
std::string Windows1252ToUtf8(const std::string& text);
