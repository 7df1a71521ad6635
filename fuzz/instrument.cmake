# Included from the top level, before any library is added, when the fuzz targets are built:
# every object of the build gets libFuzzer's coverage hooks, AddressSanitizer and
# UndefinedBehaviorSanitizer (a UB finding ends the run, as a crash does).
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
