# Run by cmake --install (and cpack): puts the zsh and fish completion where
# the shells read it for the prefix being installed to, as Debian's zsh and
# fish do (zsh -fc 'print -l $fpath', fish -c 'echo $fish_complete_path'):
#   /usr        zsh/vendor-completions and fish/vendor_completions.d below
#               share, the folders of the distribution's packages;
#   /usr/local  zsh reads share/zsh/site-functions there; fish reads no
#               folder below /usr/local (only where XDG_DATA_DIRS names it),
#               but /etc/fish/completions, the administrator's;
#   any other   share/zsh/site-functions and share/fish/vendor_completions.d
#               below it, which a zsh and a fish installed there read.
# S2P_COMPLETION_SOURCE (the completion folder) and S2P_DATADIR (share) are
# set by the install rule.
set(s2p_share "${CMAKE_INSTALL_PREFIX}/${S2P_DATADIR}")
set(s2p_zsh_folder "${s2p_share}/zsh/site-functions")
set(s2p_fish_folder "${s2p_share}/fish/vendor_completions.d")
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  set(s2p_zsh_folder "${s2p_share}/zsh/vendor-completions")
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/usr/local/?$")
  set(s2p_fish_folder "/etc/fish/completions")
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# file(INSTALL) puts DESTDIR in front, lists the files in the install
# manifest and keeps the permissions of a default install.
file(INSTALL DESTINATION "${s2p_zsh_folder}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES "${S2P_COMPLETION_SOURCE}/_s2p2s1p")
file(INSTALL DESTINATION "${s2p_fish_folder}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES "${S2P_COMPLETION_SOURCE}/s2p2s1p.fish" "${S2P_COMPLETION_SOURCE}/s2pz.fish")
