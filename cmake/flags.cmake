# Warnings and sanitizers live on one INTERFACE target that every target links.
add_library(tabscout_flags INTERFACE)
target_compile_options(tabscout_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wformat=2
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual -Wnull-dereference -Werror)
if(TABSCOUT_SANITIZE)
  target_compile_options(tabscout_flags INTERFACE -fsanitize=${TABSCOUT_SANITIZE} -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
  target_link_options(tabscout_flags INTERFACE -fsanitize=${TABSCOUT_SANITIZE})
endif()
