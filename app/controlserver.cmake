# The control socket a simulated unit is driven through; only the simulation
# profile opens it.
add_library(kolva_controlserver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/controlserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controlserver.h
  ${CMAKE_CURRENT_LIST_DIR}/heapinuse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/heapinuse.h)
target_include_directories(kolva_controlserver PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kolva_controlserver PUBLIC
  kolva_control kolva_mainstates Qt6::Widgets Qt6::Network PkgConfig::GLIB)
target_link_libraries(kolva_controlserver PUBLIC kolva_dialogs)
