# Applied per target so that third-party headers (Beast, nlohmann) stay out of the noise.
function(kolibrant_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(KOLIBRANT_FUZZ)
    # Coverage for the fuzzer in every library; the runtime itself is linked by fuzz/.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(KOLIBRANT_SANITIZE)
    # No vptr check: on a cache miss it probes memory through a pipe, which fails while a test
    # keeps the descriptor table full (the server's pause on running out of descriptors), and
    # then reports a sound object as having an invalid vptr. ASan still catches the stale objects.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
