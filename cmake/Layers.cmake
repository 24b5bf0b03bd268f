# The layers of the code, lowest first. A file includes headers of its own
# folder and of lower layers only, and a library or program of a folder links
# only targets of lower layers (and the build's own, such as `version`).
# Folders on one line stand side by side and use none of each other. The
# test LayersUseOnlyLowerLayers (cmake/CheckLayers.cmake) holds the code to it.
set(MORVANE_LAYERS
    "core/data"
    "store"
    "exchange ical sync"
    "core/widgets"
    "phonedir planner zoltrun tools")

# Writes to `file` one line "folder target linked linked-folder" for every
# link of a target of a layer's folder to another target of this build, as
# CMake links them; "." is the folder of the root CMakeLists.txt. Called once
# every folder has been added.
function(morvane_write_layer_links file)
    set(out "")
    foreach(line IN LISTS MORVANE_LAYERS)
        string(REPLACE " " ";" folders "${line}")
        foreach(folder IN LISTS folders)
            if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
                continue()
            endif()
            get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
            foreach(target IN LISTS targets)
                get_target_property(type ${target} TYPE)
                if(type STREQUAL "UTILITY")
                    continue()
                endif()
                set(links "")
                foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
                    get_target_property(value ${target} ${property})
                    if(value)
                        list(APPEND links ${value})
                    endif()
                endforeach()
                list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
                list(REMOVE_DUPLICATES links)
                foreach(linked IN LISTS links)
                    if(NOT TARGET ${linked})
                        continue()
                    endif()
                    get_target_property(aliased ${linked} ALIASED_TARGET)
                    if(aliased)
                        set(linked ${aliased})
                    endif()
                    get_target_property(imported ${linked} IMPORTED)
                    if(imported)
                        continue()
                    endif()
                    get_target_property(dir ${linked} SOURCE_DIR)
                    file(RELATIVE_PATH linkedFolder ${CMAKE_SOURCE_DIR} ${dir})
                    if(linkedFolder STREQUAL "")
                        set(linkedFolder ".")
                    endif()
                    string(APPEND out "${folder} ${target} ${linked} ${linkedFolder}\n")
                endforeach()
            endforeach()
        endforeach()
    endforeach()
    file(WRITE ${file} "${out}")
endfunction()
