// The library speaks GBK, and Windows UTF-16.
#pragma once

#include <string>

// What the user did wrong, in one line.
struct UserError {
  std::wstring message;
};

std::wstring FromGbk(const std::string& text);

// Throws UserError for a character that GBK does not have.
std::string ToGbk(const std::wstring& text);

// To the console, or as UTF-8 into a file or a pipe.
void PrintLine(const std::wstring& line);
void PrintError(const std::wstring& line);
