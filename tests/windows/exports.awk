# Prints "name@bytes" for every function the public header declares: the
# __stdcall name of each export, bytes being the size of its arguments
# (4 for an int or a pointer, 8 for a double).
/RK7153_CALL rk7153_/ { decl = ""; collecting = 1 }
collecting {
    decl = decl " " $0
    if (index($0, ");")) {
        collecting = 0
        sub(/.*RK7153_CALL /, "", decl)
        name = decl
        sub(/\(.*/, "", name)
        args = decl
        sub(/^[^(]*\(/, "", args)
        sub(/\).*/, "", args)
        bytes = 0
        n = split(args, list, ",")
        for (i = 1; i <= n; i++) {
            a = list[i]
            gsub(/^[ \t]+|[ \t]+$/, "", a)
            if (a == "void" || a == "")
                continue
            bytes += (a ~ /^double[ \t]+[A-Za-z_]/ && a !~ /\*/) ? 8 : 4
        }
        print name "@" bytes
    }
}
