# fish completion for purgell. Keep the options in step with `purgell --help`: a test compares them.
complete -c purgell -s m -l mask -x -d 'File names to delete (* any run, ? any one)'
complete -c purgell -s r -l recursive -d 'Also every subfolder'
complete -c purgell -s n -l preview -d 'Only list what would be deleted'
complete -c purgell -l from -x -d 'Only files last written at or after WHEN'
complete -c purgell -l to -x -d 'Only files last written at or before WHEN'
complete -c purgell -l save -r -F -d 'Write the job to FILE instead of running it'
complete -c purgell -s h -l help -d 'Show the options'
complete -c purgell -l version -d 'Show the version'
