#[derive(Error, Debug)]
#[error("{x} {y} {z:?} {0}", y = if a { b } else { c }, z = |v: u8| v.len(), parse::<T>(a, b)?, .x, .0)]
struct Args { x: u8 }

#[derive(Error, Debug)]
#[error("{n}", n = match v { _ => 0 })]
struct M { v: u8 }

#[derive(Error, Debug)]
#[error("{}", { let a = [1, 2]; a[0] as u64 } as i32, )]
struct Block;

#[derive(Error, Debug)]
#[error("{a}{{b}}{", a = 'l: loop { break 'l 1 })]
struct Lbl { a: u8 }
