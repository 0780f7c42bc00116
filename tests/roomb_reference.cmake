# Stored renders of the Room B reverb for its tolerance test.
target_compile_definitions(sk_dsp_tests PRIVATE
    SK_ROOMB_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/RoomB")
