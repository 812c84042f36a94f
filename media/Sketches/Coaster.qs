Quandorexis "A small roller-coaster circuit: lift hill, dive, loop, two hills and two banked turns"
Move 0 0 0 90
Element "Straight line" 30
Element "Lift hill" 200 100
Element "Dive" 200 100
Element "Circular loop" 30 10 0
Element "Straight line" 30
Element "Turn" 180 40 0 20
Element "Hill" 200 40
Element "Straight line" 60
Element "Hill" 200 25
Element "Turn" 180 45 0 20
Close
