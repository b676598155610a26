# The entry tests start the built program in its special modes.
if(TARGET test_entry AND TARGET vornak)
  add_dependencies(test_entry vornak)
endif()
