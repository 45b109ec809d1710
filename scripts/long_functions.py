#!/usr/bin/env python3
"""Lists C++ functions longer than a limit (LIMIT, default 150 lines), as file:line length header.
Usage: scripts/long_functions.py src tools bench benchmarks. A rough brace scan: lambdas count as
functions, and tables of data inside a function count toward its length."""
import re, sys, os
LIMIT = int(os.environ.get("LIMIT", "150"))
CONTROL = re.compile(r'\b(if|for|while|switch|catch|do|else)\s*(\(|$)')
def strip(src):
    out=[];i=0;n=len(src)
    while i<n:
        c=src[i]
        if src.startswith('//',i):
            j=src.find('\n',i); j=n if j<0 else j; out.append(' '*(j-i)); i=j
        elif src.startswith('/*',i):
            j=src.find('*/',i); j=n if j<0 else j+2
            out.append(re.sub(r'[^\n]',' ',src[i:j])); i=j
        elif src.startswith('R"',i):
            m=re.match(r'R"([^(]*)\(',src[i:]); d=m.group(1); j=src.find(')'+d+'"',i)+len(d)+2
            out.append(re.sub(r'[^\n]',' ',src[i:j])); i=j
        elif c=='"' or (c=="'" and not (i>0 and src[i-1].isalnum())):
            j=i+1
            while j<n and src[j]!=c:
                j+= 2 if src[j]=='\\' else 1
            out.append(re.sub(r'[^\n]',' ',src[i:j+1])); i=j+1
        else: out.append(c); i+=1
    return ''.join(out)
def scan(path):
    s=strip(open(path,errors='replace').read())
    stack=[]; last=0; res=[]
    for i,c in enumerate(s):
        if c=='{':
            head=s[last:i]
            hs=head.strip()
            isfn = (')' in hs and not CONTROL.search(hs.split('\n')[-1] if hs else '') and not re.search(r'\b(namespace|struct|class|enum|union)\b',hs)
                    and not hs.endswith('=') )
            # header after a ')' possibly with const/noexcept/override/-> type
            isfn = isfn and re.search(r'\)\s*(const|noexcept|override|final|mutable|->[^{]*|\s)*$',hs) is not None
            name=re.sub(r'\s+',' ',hs)[-90:]
            stack.append((i,isfn,name)); last=i+1
        elif c=='}':
            if stack:
                st,isfn,name=stack.pop()
                if isfn:
                    l0=s.count('\n',0,st)+1; l1=s.count('\n',0,i)+1
                    if l1-l0+1>LIMIT: res.append((l1-l0+1,l0,name))
            last=i+1
        elif c==';': last=i+1
    return res
for root in sys.argv[1:]:
    for dp,dn,fn in os.walk(root):
        for f in fn:
            if f.endswith(('.cpp','.h','.hpp','.cc')):
                p=os.path.join(dp,f)
                for ln,l0,name in scan(p): print(f"{p}:{l0} {ln} {name}")
