# vestrano_warnings: the warning set every target of ours is built with.
add_library(vestrano_warnings INTERFACE)
target_compile_options(vestrano_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra>
  $<$<AND:$<COMPILE_LANGUAGE:CXX,C>,$<BOOL:${VESTRANO_WARNINGS_AS_ERRORS}>>:-Werror>)
