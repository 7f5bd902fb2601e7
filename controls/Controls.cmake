# What both control libraries share: the common code (reference counting,
# the module's registration, drawing with the pixel rules of the Windows
# drawing layer) and regcontrol, the tool that registers a control library in
# the program folder's registration file as regsvr32 does. Included by each
# control folder; the first inclusion defines the targets.
if(TARGET controlcommon)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

add_library(controlcommon STATIC ${CMAKE_CURRENT_LIST_DIR}/common/ControlCommon.cpp)
murmora_target(controlcommon)
target_compile_definitions(controlcommon PUBLIC QT_NO_CAST_FROM_ASCII)
target_link_libraries(controlcommon PUBLIC Qt6::Core Qt6::Gui platform)

add_executable(regcontrol ${CMAKE_CURRENT_LIST_DIR}/common/RegControl.cpp)
murmora_target(regcontrol)
target_link_libraries(regcontrol PRIVATE platform ${CMAKE_DL_LIBS})

# murmora_control(<target>): a control library that registers itself in the
# registration file of the folder it is built into (bin/controls.reg), so
# that the program started from there finds it.
function(murmora_control tgt)
  murmora_target(${tgt})
  add_dependencies(${tgt} regcontrol)
  add_custom_command(TARGET ${tgt} POST_BUILD
    COMMAND $<TARGET_FILE:regcontrol> --reg $<TARGET_FILE_DIR:${tgt}>/controls.reg $<TARGET_FILE:${tgt}>
    COMMENT "Registering ${tgt} in controls.reg"
    VERBATIM)
endfunction()
