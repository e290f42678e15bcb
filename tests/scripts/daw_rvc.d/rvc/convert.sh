# A stand-in for an RVC installation's conversion script, run by its "python" (the shell) in the
# installation folder: it records its arguments, reports its progress, waits for the file "go"
# and hands back its input as the converted voice.
printf '%s\n' "$@" > args.txt
echo 'PROGRESS 40 converting'
while [ ! -e go ]; do sleep 0.01; done
cp "$1" "$2"
