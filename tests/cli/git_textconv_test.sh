#!/usr/bin/env bash
# git diff and git log -p show the plain changes of an enciphered file
# through the text conversion the manual page and the README describe.
# Arguments: the inicrypt program. Exit 77 (skipped) without git.
set -euo pipefail
program=$1
command -v git >/dev/null || { echo "no git"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work GIT_CONFIG_NOSYSTEM=1 LC_ALL=C.UTF-8 INICRYPT_PASSWORD=secret
git init -q repo
cd repo
git config user.name test
git config user.email test@example.invalid
echo 'config.ini diff=inicrypt' > .gitattributes
git config diff.inicrypt.textconv "$program -q view"
printf '[game]\r\nMaxUser=800\r\n' | "$program" encrypt - -o config.ini
git add .gitattributes config.ini
git commit -qm first
"$program" set config.ini game MaxUser 900
git commit -qam second
expected=$'-MaxUser=800\r\n+MaxUser=900\r'
shown=$(git diff HEAD~1 HEAD -- config.ini)
[[ $shown == *"$expected"* ]] || { echo "git diff shows:"; echo "$shown"; exit 1; }
shown=$(git log -p -- config.ini)
[[ $shown == *"$expected"* ]] || { echo "git log -p shows:"; echo "$shown"; exit 1; }
# The enciphered bytes stay in the repository.
git show HEAD:config.ini | grep -q MaxUser && { echo "plain text committed"; exit 1; }
echo ok
