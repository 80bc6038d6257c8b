// Shows, for three values of one pointer, whether it is non-null and whether the string it
// points to is non-empty.
#include <cstdio>
#include <cstdlib>

int main() {
  // Deliberately kept for the life of the process, which ends right after the last test.
  const char* result = static_cast<const char*>(std::calloc(1024, 1));
  if (result != nullptr) std::puts("result 1 exists.");
  if (result != nullptr && *result != '\0') std::puts("*result 1 exists.");

  result = "abc";
  if (result != nullptr) std::puts("result 2 exists now.");
  if (*result != '\0') std::puts("*result 2 exists now.");

  result = "";
  if (result != nullptr) std::puts("result 3 exists now.");
  if (*result != '\0') std::puts("*result 3 exists now.");
  return 0;
}
