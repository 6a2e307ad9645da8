# Debian's hardening flags (what `dpkg-buildflags` gives with hardening=+all)
# for every program and library built for Linux: position-independent code
# and executables, stack protector and stack clash protection, control-flow
# protection where the processor has it, _FORTIFY_SOURCE=2 in optimised
# builds (it needs -O and warns otherwise), and full RELRO with immediate
# binding. Left out of the sanitizer and fuzzing builds, whose runtimes bring
# checks of their own, and of the Windows build (MinGW-w64's fortify and
# stack protector need libssp beside the programs).
option(INICRYPT_HARDENING "Build with Debian's hardening flags (Linux)" ON)
if(NOT INICRYPT_HARDENING OR WIN32 OR INICRYPT_SANITIZE OR INICRYPT_FUZZ)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "INICRYPT_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()
# Undefined first, in case the compiler defines its own level.
add_compile_options(-U_FORTIFY_SOURCE
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now)
