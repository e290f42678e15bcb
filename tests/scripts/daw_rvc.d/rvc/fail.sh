# A conversion script that fails after its libraries' chatter.
echo '2024-01-01 | INFO | loading the model'
echo 'warnings.warn(FutureWarning)'
echo 'Traceback (most recent call last):'
echo '  File "infer.py", line 12' >&2
echo 'RuntimeError: the model does not load'
exit 1
