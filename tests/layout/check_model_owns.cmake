# cmake -DSOURCE_DIR=... -P check_model_owns.cmake
# Holds that the model keeps what is the model's: the window's own fields stay
# out of the model record, and only the model counts steps and knows the
# divergence limit. Fails naming the file and the line.
cmake_minimum_required(VERSION 3.22)

set(failures "")

# The window's file name, size choice, drawing size, run flags and the
# dialogs' copies live in ui/.
set(window_fields view_width view_height dimension_choice data_file_name saved_border
    saved_spacing backup_col backup_row paused full_speed dialog_accepted load_succeeded)
file(STRINGS "${SOURCE_DIR}/model/model_state.h" record_lines)
foreach(line IN LISTS record_lines)
  foreach(name IN LISTS window_fields)
    if(line MATCHES "[^a-z_]${name}[^a-z_]")
      string(APPEND failures "  model/model_state.h: ${name} is the window's, not the model's\n")
    endif()
  endforeach()
endforeach()

# Outside model/: no step counted by hand, no divergence limit of its own.
file(GLOB_RECURSE sources
     "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.py" "${SOURCE_DIR}/*.in")
foreach(path IN LISTS sources)
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${path}")
  if(rel MATCHES "^(model|build|\\.git)/")
    continue()
  endif()
  file(STRINGS "${path}" lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "[.>]step[ \t]*(\\+=|\\+\\+)" OR line MATCHES "\\+\\+[ \t]*[A-Za-z_0-9]+(\\.|->)step([^A-Za-z_0-9]|$)")
      string(APPEND failures "  ${rel}:${n}: counts the model's steps (run_steps does)\n")
    endif()
    if(line MATCHES "-10000([^0-9]|$)")
      string(APPEND failures "  ${rel}:${n}: the divergence limit is kDivergedBelow\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "the model's own business done elsewhere:\n${failures}")
endif()
